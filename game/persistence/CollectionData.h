// Persisted collections: a list or a dictionary stored as compact JSON text under one key.
//
//   ListData<T>:            {"values":[item1,item2,...]}
//   DictionaryData<K, V>:   {"keys":[key1,key2,...],"values":[value1,value2,...]}  (i-th key, i-th value)
//
// Every access reads and parses the whole stored text; every change is read, change, write. A read
// of an absent (or empty) key first stores the default collection, then reads it back. Each read
// returns a new collection: changing it does not change the store.
#pragma once

#include "engine/io/Prefs.h"
#include "game/persistence/PrefsData.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// A dictionary that keeps its pairs in insertion order (the order the stored text is written in).
template <class TKey, class TValue> class OrderedDictionary {
public:
    using Pair = std::pair<TKey, TValue>;
    using const_iterator = typename std::vector<Pair>::const_iterator;

    OrderedDictionary() = default;
    // Goes through Add, so a key repeated in the braces throws instead of replacing the earlier
    // value.
    OrderedDictionary(std::initializer_list<Pair> pairs) {
        for (const Pair& p : pairs)
            Add(p.first, p.second);
    }

    int Count() const { return static_cast<int>(pairs_.size()); }
    bool Empty() const { return pairs_.empty(); }
    bool ContainsKey(const TKey& key) const { return Find(key) != pairs_.end(); }
    bool ContainsValue(const TValue& value) const {
        return std::any_of(pairs_.begin(), pairs_.end(), [&](const Pair& p) { return p.second == value; });
    }
    // On false, `value` keeps what the caller had in it.
    bool TryGetValue(const TKey& key, TValue& value) const {
        auto it = Find(key);
        if (it == pairs_.end())
            return false;
        value = it->second;
        return true;
    }
    // The value of `key`; PrefsKeyNotFoundError when absent.
    const TValue& At(const TKey& key) const {
        auto it = Find(key);
        if (it == pairs_.end())
            throw PrefsKeyNotFoundError("OrderedDictionary::At(): key " + KeyText(key) + " is not present");
        return it->second;
    }
    // The value of `key`, added at the end with a default value when absent.
    TValue& operator[](const TKey& key) {
        // Searched here rather than with Find, which yields a const iterator, while this must
        // return a writable value. The reference points into a vector, so do not hold it across an
        // insertion or removal.
        auto it = std::find_if(pairs_.begin(), pairs_.end(), [&](const Pair& p) { return p.first == key; });
        if (it != pairs_.end())
            return it->second;
        pairs_.emplace_back(key, TValue{});
        return pairs_.back().second;
    }
    // Adds at the end; PrefsDuplicateKeyError when the key is present.
    void Add(const TKey& key, const TValue& value) {
        if (ContainsKey(key))
            throw PrefsDuplicateKeyError("OrderedDictionary::Add(): key " + KeyText(key) + " is already present");
        pairs_.emplace_back(key, value);
    }
    bool Remove(const TKey& key) {
        auto it = Find(key);
        if (it == pairs_.end())
            return false;
        // The pairs behind the erased one close up, so the remaining order is unchanged.
        pairs_.erase(it);
        return true;
    }
    void Clear() { pairs_.clear(); }
    // A negative count is taken as zero before the cast, which would otherwise turn it into a huge
    // size.
    void Reserve(int n) { pairs_.reserve(static_cast<size_t>(std::max(n, 0))); }

    std::vector<TKey> Keys() const {
        std::vector<TKey> keys;
        for (const Pair& p : pairs_)
            keys.push_back(p.first);
        return keys;
    }
    std::vector<TValue> Values() const {
        std::vector<TValue> values;
        for (const Pair& p : pairs_)
            values.push_back(p.second);
        return values;
    }

    const_iterator begin() const { return pairs_.begin(); }
    const_iterator end() const { return pairs_.end(); }
    // The caller must keep `index` within 0 to Count() - 1.
    const Pair& PairAt(int index) const { return pairs_[static_cast<size_t>(index)]; }
    // Order counts: the same pairs added in a different order compare unequal.
    friend bool operator==(const OrderedDictionary& a, const OrderedDictionary& b) { return a.pairs_ == b.pairs_; }

    static std::string KeyText(const TKey& key) {
        // The replace handler substitutes invalid UTF-8 instead of throwing, so building an error
        // message about a key does not fail on the key's own bytes.
        return nlohmann::ordered_json(key).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }

private:
    const_iterator Find(const TKey& key) const {
        // A linear search, so a lookup costs time in proportion to the number of pairs.
        return std::find_if(pairs_.begin(), pairs_.end(), [&](const Pair& p) { return p.first == key; });
    }
    // Keys are unique: both Add and operator[] look for the key before they append.
    std::vector<Pair> pairs_;
};

namespace PrefsJson {

using Json = nlohmann::ordered_json;

// Compact JSON, members in declaration order.
inline std::string Dump(const Json& json, const std::string& where) {
    try {
        // dump() throws on a string that is not valid UTF-8; the catch turns that into the store's
        // own error type, with the operation named.
        return json.dump();
    } catch (const nlohmann::json::exception& e) {
        throw PrefsFormatError(where + ": the collection cannot be written as JSON: " + e.what());
    }
}

inline Json Parse(const std::string& text, const std::string& where) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw PrefsFormatError(where + ": stored text is not JSON: " + e.what());
    }
    // Text such as [1,2] or 5 is valid JSON but not a record, and is refused here before members
    // are looked up.
    if (!json.is_object())
        throw PrefsFormatError(where + ": stored text is not a JSON object");
    return json;
}

// The array member `name` of a record; absent reads as empty.
inline const Json& Array(const Json& record, const char* name, const std::string& where) {
    // Static because the function returns a reference, which must outlive the call.
    static const Json empty = Json::array();
    auto it = record.find(name);
    if (it == record.end())
        return empty;
    if (!it->is_array())
        throw PrefsFormatError(where + ": \"" + name + "\" is not a JSON array");
    return *it;
}

// One element as a T; integers must be JSON integers within T's range.
template <class T> T Element(const Json& json, const std::string& where) {
    // Declared to return T so it can stand as a branch of the conditional expressions below,
    // though it always throws. The offending element is cut to 40 bytes to keep the message short.
    auto fail = [&]() -> T {
        throw PrefsFormatError(where + ": element " +
                               json.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 40) +
                               " is not of the collection's type");
    };
    // Tested before the integral branch because bool is an integral type too. The numbers 0 and 1
    // are not accepted as booleans.
    if constexpr (std::is_same_v<T, bool>) {
        return json.is_boolean() ? json.get<bool>() : fail();
    } else if constexpr (std::is_integral_v<T>) {
        // Must come before the is_number_integer test, which is also true for unsigned numbers.
        // Parsed non-negative integers arrive here: for a uint8_t, 255 passes and 256 fails.
        if (json.is_number_unsigned()) {
            auto v = json.get<uint64_t>();
            return v <= static_cast<uint64_t>(std::numeric_limits<T>::max()) ? static_cast<T>(v) : fail();
        }
        if (json.is_number_integer()) {
            // Parsed text reaches this point only with negative numbers. The comparison is made in
            // 64 bits before narrowing, so for an int8_t -128 passes and -129 fails.
            auto v = json.get<int64_t>();
            if constexpr (std::is_signed_v<T>)
                return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max() ? static_cast<T>(v)
                                                                                                : fail();
            else
                return fail(); // a negative number for an unsigned type
        }
        // Numbers written with a fraction or exponent also end here, so 3.0 is refused for an
        // integer type.
        return fail();
    } else if constexpr (std::is_floating_point_v<T>) {
        // A number beyond T's range would read as infinity and be stored back as null.
        if (!json.is_number())
            return fail();
        // Integers are accepted too. The range is checked as a double before narrowing: for a
        // float, 1e38 passes and 1e39 fails.
        double v = json.get<double>();
        return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<T>::max()) ? static_cast<T>(v)
                                                                                                      : fail();
    } else {
        // Strings and other types rely on the JSON library's own conversion; its exception is
        // replaced by the same error as in the branches above.
        try {
            return json.get<T>();
        } catch (const nlohmann::json::exception&) {
            return fail();
        }
    }
}

template <class T> std::vector<T> Elements(const Json& array, const std::string& where) {
    std::vector<T> out;
    out.reserve(array.size());
    // One unsuitable element throws and abandons the whole collection, so callers do not get a
    // partial list.
    for (const Json& item : array)
        out.push_back(Element<T>(item, where));
    return out;
}

} // namespace PrefsJson

// The records that carry a collection into and out of JSON.
template <class... T> class Serialization;

template <class T> class Serialization<T> {
public:
    explicit Serialization(std::vector<T> values = {}) : values(std::move(values)) {}

    std::vector<T> values; // serialised

    std::vector<T> ToList() const { return values; }

    std::string ToJson(const std::string& where = "Serialization::ToJson()") const {
        PrefsJson::Json json = PrefsJson::Json::object();
        json["values"] = values;
        return PrefsJson::Dump(json, where);
    }
    static Serialization FromJson(const std::string& text, const std::string& where = "Serialization::FromJson()") {
        PrefsJson::Json json = PrefsJson::Parse(text, where);
        // A record without "values" gives an empty list, while a member of another type throws.
        return Serialization(PrefsJson::Elements<T>(PrefsJson::Array(json, "values", where), where));
    }
};

template <class TKey, class TValue> class Serialization<TKey, TValue> {
public:
    using Dictionary = OrderedDictionary<TKey, TValue>;

    explicit Serialization(Dictionary target = {}) : target(std::move(target)) {}

    std::vector<TKey> keys;     // serialised
    std::vector<TValue> values; // serialised
    Dictionary target;          // not serialised

    Dictionary ToDictionary() const { return target; }

    // The lists follow the dictionary's order.
    void OnBeforeSerialize() {
        // Keys() and Values() walk the same pairs in the same order, which is what makes index i
        // match in both lists.
        keys = target.Keys();
        values = target.Values();
    }
    // The i-th key pairs with the i-th value; entries beyond the shorter list are ignored.
    void OnAfterDeserialize() {
        // With three keys and two values, n is 2 and the third key is dropped.
        const size_t n = std::min(keys.size(), values.size());
        target = Dictionary();
        target.Reserve(static_cast<int>(n));
        // Add throws on a repeated key, so a duplicate in the lists is reported rather than
        // merged.
        for (size_t i = 0; i < n; ++i)
            target.Add(keys[i], values[i]);
    }

    std::string ToJson(const std::string& where = "Serialization::ToJson()") {
        // Refills both lists from `target`, so changes made directly to `keys` or `values` are
        // lost here. This is also why ToJson is not const.
        OnBeforeSerialize();
        PrefsJson::Json json = PrefsJson::Json::object();
        json["keys"] = keys;
        json["values"] = values;
        return PrefsJson::Dump(json, where);
    }
    static Serialization FromJson(const std::string& text, const std::string& where = "Serialization::FromJson()") {
        PrefsJson::Json json = PrefsJson::Parse(text, where);
        Serialization record;
        record.keys = PrefsJson::Elements<TKey>(PrefsJson::Array(json, "keys", where), where);
        record.values = PrefsJson::Elements<TValue>(PrefsJson::Array(json, "values", where), where);
        // The lists alone do not fill `target`; this call does. Its duplicate-key error is thrown
        // again with `where` added, so the message tells which operation and stored key failed.
        try {
            record.OnAfterDeserialize();
        } catch (const PrefsDuplicateKeyError& e) {
            throw PrefsDuplicateKeyError(where + ": stored text lists a key twice (" + e.what() + ")");
        }
        return record;
    }
};

template <class T> class ListData : public PrefsData {
public:
    ListData(std::string key, std::vector<T> defaultValue = {}) : PrefsData(std::move(key), std::move(defaultValue)) {}

    // A freshly parsed list.
    std::vector<T> Value() const { return Read("Value"); }
    // Replaces the whole stored list without reading it first, so it also works when the present
    // text cannot be parsed.
    void SetValue(const std::vector<T>& value) { Write(value, "SetValue"); }

    int Count() const { return static_cast<int>(Read("Count").size()); }
    // Indexer get and set; PrefsIndexError outside the list.
    T Get(int index) const {
        std::vector<T> list = Read("Get");
        CheckIndex(list, index, "Get");
        // Returned by value, because the parsed list ends with this call.
        return list[static_cast<size_t>(index)];
    }
    T operator[](int index) const { return Get(index); }
    void Set(int index, const T& value) {
        std::vector<T> list = Read("Set");
        // Checked before the assignment, so an index outside the list throws with no changed list
        // written. Set does not extend the list; Add does.
        CheckIndex(list, index, "Set");
        list[static_cast<size_t>(index)] = value;
        Write(list, "Set");
    }
    bool Contains(const T& item) const {
        std::vector<T> list = Read("Contains");
        return std::find(list.begin(), list.end(), item) != list.end();
    }
    void Add(const T& item) {
        std::vector<T> list = Read("Add");
        list.push_back(item);
        Write(list, "Add");
    }
    // Removes the first equal item; false when there was none.
    bool Remove(const T& item) {
        std::vector<T> list = Read("Remove");
        auto it = std::find(list.begin(), list.end(), item);
        bool found = it != list.end();
        if (found)
            list.erase(it);
        // Written back even when nothing matched, so a failed removal still costs a write.
        Write(list, "Remove");
        return found;
    }
    // Stores {"values":[]}, which is not empty text, so the next read yields an empty list and not
    // the default.
    void Clear() { Write({}, "Clear"); }

    // The JSON text of the current list.
    std::string ToString() const override { return Serialization<T>(Read("ToString")).ToJson(Where("ToString")); }
    // Stores the text unchanged.
    void ResetValue(const std::string& text) override { PrefsStore::WriteText(key, text, "ListData::ResetValue()"); }

private:
    // Names both the operation and the key, for errors about content. Operation() below leaves the
    // key out, for calls that already pass it to the store.
    std::string Where(const char* operation) const {
        return std::string("ListData::") + operation + "(): key \"" + key + "\"";
    }
    static std::string Operation(const char* operation) { return std::string("ListData::") + operation + "()"; }
    std::vector<T> DefaultList(const char* operation) const {
        // A wrapper without a default starts as an empty list.
        if (!defaultValue.has_value())
            return {};
        // The pointer form of any_cast gives null on a mismatch instead of throwing. The type must
        // match exactly: a std::vector<int> default does not serve a ListData<long>.
        if (auto* list = std::any_cast<std::vector<T>>(&defaultValue))
            return *list;
        throw PrefsCastError(Where(operation) + ": the default is not a list of the wrapper's type");
    }
    std::vector<T> Read(const char* operation) const {
        // An absent key and an empty text are treated alike, so ResetValue("") makes the next read
        // bring back the default.
        std::string text = PrefsStore::ReadText(key, Operation(operation)).value_or("");
        if (text.empty()) {
            // Stored and then read again, so the first read takes the same path through the JSON
            // text as later ones. This means that even const members such as Count() can write to
            // the store.
            Write(DefaultList(operation), operation);
            text = PrefsStore::ReadText(key, Operation(operation)).value_or("");
        }
        return Serialization<T>::FromJson(text, Where(operation)).ToList();
    }
    void Write(const std::vector<T>& list, const char* operation) const {
        // The JSON text is complete before WriteText is called, so a list that cannot be
        // serialised throws and leaves the stored text as it was.
        PrefsStore::WriteText(key, Serialization<T>(list).ToJson(Where(operation)), Operation(operation));
    }
    void CheckIndex(const std::vector<T>& list, int index, const char* operation) const {
        // The negative test comes first, since the cast would turn -1 into a very large size.
        if (index < 0 || static_cast<size_t>(index) >= list.size())
            throw PrefsIndexError(Where(operation) + ": index " + std::to_string(index) + " is outside the list of " +
                                  std::to_string(list.size()) + " items");
    }
};

template <class TKey, class TValue> class DictionaryData : public PrefsData {
public:
    using Dictionary = OrderedDictionary<TKey, TValue>;
    using Pair = std::pair<TKey, TValue>;

    DictionaryData(std::string key, Dictionary defaultValue = {})
        : PrefsData(std::move(key), std::move(defaultValue)) {}

    // A freshly read dictionary.
    Dictionary Value() const { return Read("Value"); }
    // Overwrites the stored pairs without reading them; their order in `value` becomes the stored
    // order.
    void SetValue(const Dictionary& value) { Write(value, "SetValue"); }

    int Count() const { return Read("Count").Count(); }
    std::vector<TKey> Keys() const { return Read("Keys").Keys(); }
    std::vector<TValue> Values() const { return Read("Values").Values(); }

    // Indexer get; PrefsKeyNotFoundError when the key is absent.
    TValue Get(const TKey& k) const {
        Dictionary dictionary = Read("Get");
        // TValue must be default-constructible, as TryGetValue fills an existing object.
        TValue value{};
        if (!dictionary.TryGetValue(k, value))
            throw PrefsKeyNotFoundError(Where("Get") + ": key " + Dictionary::KeyText(k) + " is not present");
        return value;
    }
    TValue operator[](const TKey& k) const { return Get(k); }
    // Indexer set: Remove, then Add, two complete writes, so the key moves to the end.
    void Set(const TKey& k, const TValue& value) {
        // Remove accepts an absent key, so Set serves for new keys as well. With a:1, b:2 stored,
        // Set(a, 3) leaves b:2, a:3; between the two writes the stored text has no a.
        Remove(k);
        Add(k, value);
    }

    bool ContainsKey(const TKey& k) const { return Read("ContainsKey").ContainsKey(k); }
    bool ContainsValue(const TValue& value) const { return Read("ContainsValue").ContainsValue(value); }
    // Lookup and value come from one read, which saves the second parse that ContainsKey followed
    // by Get would need.
    bool TryGetValue(const TKey& k, TValue& value) const { return Read("TryGetValue").TryGetValue(k, value); }
    // PrefsDuplicateKeyError when the key is present.
    void Add(const TKey& k, const TValue& value) {
        Dictionary dictionary = Read("Add");
        // OrderedDictionary::Add would refuse the key too, but testing here lets the message name
        // the stored key as well as the dictionary's.
        if (dictionary.ContainsKey(k))
            throw PrefsDuplicateKeyError(Where("Add") + ": key " + Dictionary::KeyText(k) + " is already present");
        dictionary.Add(k, value);
        Write(dictionary, "Add");
    }
    bool Remove(const TKey& k) {
        Dictionary dictionary = Read("Remove");
        bool found = dictionary.Remove(k);
        // As in ListData, the text is written back whether or not the key was found.
        Write(dictionary, "Remove");
        return found;
    }
    // Leaves a record with two empty arrays, so the default does not return on the next read.
    void Clear() { Write({}, "Clear"); }

    // Enumeration of the pairs of one fresh read.
    class Iterator {
    public:
        // Copies of an iterator share one snapshot through the shared_ptr. Changes to the store
        // during a loop are not seen by that loop and do not disturb it.
        Iterator(std::shared_ptr<const Dictionary> snapshot, int index)
            : snapshot_(std::move(snapshot)), index_(index) {}
        const Pair& operator*() const { return snapshot_->PairAt(index_); }
        const Pair* operator->() const { return &snapshot_->PairAt(index_); }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        struct End {};
        // End holds no position; the iterator compares its index with its own snapshot's count. An
        // empty dictionary is therefore at its end from the start.
        friend bool operator==(const Iterator& it, End) { return it.index_ >= it.snapshot_->Count(); }

    private:
        std::shared_ptr<const Dictionary> snapshot_;
        int index_;
    };
    // The only read of an enumeration happens here, and end() touches nothing. Each begin() parses
    // afresh, so two iterators from separate calls do not share a snapshot.
    Iterator begin() const { return Iterator(std::make_shared<const Dictionary>(Read("GetEnumerator")), 0); }
    typename Iterator::End end() const { return {}; }

    // Pair-based collection members: not supported.
    bool IsReadOnly() const { throw NotImplemented("IsReadOnly"); }
    // Chosen when a single pair is passed; the two-argument Add above is the working form.
    void Add(const Pair&) { throw NotImplemented("Add"); }
    bool Contains(const Pair&) const { throw NotImplemented("Contains"); }
    void CopyTo(std::vector<Pair>&, int) const { throw NotImplemented("CopyTo"); }
    bool Remove(const Pair&) { throw NotImplemented("Remove"); }

    // The JSON text of the current dictionary.
    std::string ToString() const override {
        // A named record is needed because ToJson fills its lists first and so cannot run on a
        // const object.
        Serialization<TKey, TValue> record(Read("ToString"));
        return record.ToJson(Where("ToString"));
    }
    // Stores the text unchanged.
    void ResetValue(const std::string& text) override {
        PrefsStore::WriteText(key, text, "DictionaryData::ResetValue()");
    }

private:
    std::string Where(const char* operation) const {
        return std::string("DictionaryData::") + operation + "(): key \"" + key + "\"";
    }
    static std::string Operation(const char* operation) { return std::string("DictionaryData::") + operation + "()"; }
    // Builds the error and returns it; the throw stands in each member, so those with a return
    // type need no return statement.
    PrefsNotImplementedError NotImplemented(const char* operation) const {
        return PrefsNotImplementedError(Where(operation) + ": pair-based members are not implemented");
    }
    Dictionary DefaultDictionary(const char* operation) const {
        if (!defaultValue.has_value())
            return {};
        // Only the exact OrderedDictionary type matches; a default with other key or value types
        // gives null and leads to the cast error.
        if (auto* dictionary = std::any_cast<Dictionary>(&defaultValue))
            return *dictionary;
        throw PrefsCastError(Where(operation) + ": the default is not a dictionary of the wrapper's types");
    }
    Dictionary Read(const char* operation) const {
        std::string text = PrefsStore::ReadText(key, Operation(operation)).value_or("");
        if (text.empty()) {
            // The default goes through the store and back, so it must be serialisable, and a
            // failure to write it surfaces from the read that asked for it.
            Write(DefaultDictionary(operation), operation);
            text = PrefsStore::ReadText(key, Operation(operation)).value_or("");
        }
        // Parsing rebuilds the dictionary pair by pair, so a stored text with a repeated key
        // throws for every operation that reads, Remove included; SetValue and Clear still work
        // because they only write.
        return Serialization<TKey, TValue>::FromJson(text, Where(operation)).ToDictionary();
    }
    void Write(const Dictionary& dictionary, const char* operation) const {
        // The record takes a copy of the dictionary, so filling its lists leaves the caller's
        // object alone.
        Serialization<TKey, TValue> record(dictionary);
        PrefsStore::WriteText(key, record.ToJson(Where(operation)), Operation(operation));
    }
};
