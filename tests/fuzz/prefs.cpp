// The stored forms of the preference values. The first byte names the kind of value, the rest is
// the text found under its key (or typed into the debug console):
//   B bool  I int  L long  F float  S text  D date-time
//   i list of int  g list of long  f list of float  b list of bool  s list of text
//   d dictionary int -> int  t dictionary text -> int
// Any other first byte picks a kind by its value.
//
// Promises checked: a stored text is read or refused with a PrefsError (never another exception);
// a value that was read is stored back and read again unchanged; a console text that is accepted
// is the value then read.
#include "tests/fuzz/FuzzSupport.h"

#include "engine/io/Prefs.h"
#include "game/persistence/CollectionData.h"
#include "game/persistence/PrefsData.h"

#include <cstring>

namespace {

using engine::PlayerPrefs;

const char* const kKey = "Fuzzed";

bool SameTime(const engine::LocalDateTime& a, const engine::LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// Reads the stored text through `read`; a value read must survive `write` then `read` again.
template <class Read, class Write, class Same>
void StoredRoundTrip(const std::string& text, Read read, Write write, Same same) {
    PlayerPrefs::SetString(kKey, text);
    decltype(read()) value;
    try {
        value = read();
    } catch (const PrefsError&) {
        return;
    }
    write(value);
    FUZZ_CHECK(same(read(), value), "stored " + text + ": stored back, it reads otherwise");
}

template <class T> void List(const std::string& text) {
    ListData<T> data(kKey);
    StoredRoundTrip(
        text, [&] { return data.Value(); }, [&](const std::vector<T>& v) { data.SetValue(v); },
        [](const std::vector<T>& a, const std::vector<T>& b) { return a == b; });
    try {
        data.ToString();
    } catch (const PrefsError&) {
    }
}

template <class K, class V> void Dictionary(const std::string& text) {
    DictionaryData<K, V> data(kKey);
    using D = OrderedDictionary<K, V>;
    StoredRoundTrip(
        text, [&] { return data.Value(); }, [&](const D& v) { data.SetValue(v); },
        [](const D& a, const D& b) { return a == b; });
}

void Long(const std::string& text) {
    LongData data(kKey, 25);
    StoredRoundTrip(
        text, [&] { return data.Value(); }, [&](int64_t v) { data.SetValue(v); },
        [](int64_t a, int64_t b) { return a == b; });
}

void DateTime(const std::string& text) {
    DateTimeData data(kKey, "");
    StoredRoundTrip(
        text, [&] { return data.Value(); }, [&](const engine::LocalDateTime& v) { data.SetValue(v); }, SameTime);
    // Its own text form reads back as the same moment.
    if (auto t = DateTimeData::Parse(text)) {
        auto again = DateTimeData::Parse(DateTimeData::Format(*t));
        FUZZ_CHECK(again && SameTime(*again, *t), text + " does not read back from " + DateTimeData::Format(*t));
    }
}

void Text(const std::string& text) {
    StringData data(kKey, "");
    data.SetValue(text);
    FUZZ_CHECK(data.Value() == text, "a stored text reads back otherwise");
}

// The console's edit: an accepted text is the value then read.
void Console(PrefsData& data, const std::string& text, const std::function<bool()>& matches) {
    try {
        data.ResetValue(text);
    } catch (const PrefsError&) {
        return;
    }
    FUZZ_CHECK(matches(), "console text " + text + " reads as " + data.ToString());
}

void Scalars(char kind, const std::string& text) {
    switch (kind) {
    case 'B': {
        BoolData data(kKey, false);
        Console(data, text, [&] { return data.Value() == (text != "0"); });
        break;
    }
    case 'I': {
        IntData data(kKey, 0);
        Console(data, text, [&] { return PrefsText::ParseInt(text) == data.Value(); });
        break;
    }
    case 'L': {
        Long(text);
        LongData data(kKey, 0);
        Console(data, text, [&] { return PrefsText::ParseLong(text) == data.Value(); });
        break;
    }
    case 'F': {
        FloatData data(kKey, 0);
        Console(data, text, [&] { return PrefsText::ParseFloat(text) == data.Value(); });
        break;
    }
    case 'D': {
        DateTime(text);
        DateTimeData data(kKey, "");
        Console(data, text, [&] { return SameTime(*DateTimeData::Parse(text), data.Value()); });
        break;
    }
    default:
        Text(text);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    PlayerPrefs::UseInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const char kinds[] = "BILFSDigfbsdt";
    char kind = static_cast<char>(data[0]);
    if (!std::strchr(kinds, kind) || kind == 0)
        kind = kinds[data[0] % (sizeof kinds - 1)];
    std::string text(fuzz::Text(data + 1, size - 1));
    PlayerPrefs::DeleteAll();
    switch (kind) {
    case 'i':
        List<int>(text);
        break;
    case 'g':
        List<int64_t>(text);
        break;
    case 'f':
        List<float>(text);
        break;
    case 'b':
        List<bool>(text);
        break;
    case 's':
        List<std::string>(text);
        break;
    case 'd':
        Dictionary<int, int>(text);
        break;
    case 't':
        Dictionary<std::string, int>(text);
        break;
    default:
        Scalars(kind, text);
    }
    return 0;
}
