/*
 * Edits persisted values as text and undoes an edit that fails. Build turns each registered
 * property into a CheatableData, which reaches its wrapper through a function rather than holding
 * it. ResetValue takes a snapshot of the raw store entry, writes through the wrapper, reads the
 * value back, and on an exception hands the snapshot to Restore. Restore writes to PlayerPrefs
 * directly, because the wrapper's own parsing may be what failed.
 */
#include "game/devtools/CheatPlayerDataInfo.h"

#include "engine/core/Log.h"
#include "engine/io/Prefs.h"
#include "game/persistence/CheatableAttribute.h"
#include "game/persistence/PrefsData.h"

#include <optional>

using engine::PlayerPrefs;
using engine::PrefsEntry;
using engine::PrefsType;

namespace {

// Searches the store's entries for the key; an empty result means the key is not stored, which
// Restore answers by deleting it.
std::optional<PrefsEntry> StoredEntry(const std::string& key) {
    for (PrefsEntry& entry : PlayerPrefs::Store().Entries())
        if (entry.key == key)
            return std::move(entry);
    return std::nullopt;
}

bool Same(const std::optional<PrefsEntry>& a, const std::optional<PrefsEntry>& b) {
    // Two absent entries are equal; an absent one never equals a present one.
    if (!a || !b)
        return !a && !b;
    return a->type == b->type && a->intValue == b->intValue && a->floatValue == b->floatValue && a->text == b->text;
}

// Puts the key back as `before` held it; the reason when the store refused.
std::string Restore(const std::string& key, const std::optional<PrefsEntry>& before) {
    try {
        // When the wrapper threw before writing, the store still matches the snapshot and nothing
        // is written.
        if (Same(StoredEntry(key), before))
            return {};
        if (!before)
            PlayerPrefs::DeleteKey(key);
        else if (before->type == PrefsType::Int)
            PlayerPrefs::SetInt(key, static_cast<int>(before->intValue));
        else if (before->type == PrefsType::Float)
            PlayerPrefs::SetFloat(key, static_cast<float>(before->floatValue));
        else
            PlayerPrefs::SetString(key, before->text);
        // Reading back also catches a number that the narrowing casts above changed.
        return Same(StoredEntry(key), before) ? std::string() : "the store did not take the previous value back";
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace

CheatableData::CheatableData(std::string group, std::string displayName, std::function<PrefsData&()> data)
    : group(std::move(group)), displayName(std::move(displayName)), data(std::move(data)) {
    // CurrentText reads the member, not the moved-from parameter, and turns an exception into
    // text, so one unreadable value does not stop Build.
    content = CurrentText();
}

std::string CheatableData::CurrentText() const {
    try {
        return data().ToString();
    } catch (const std::exception& e) {
        return std::string("(unreadable: ") + e.what() + ")";
    }
}

bool CheatableData::IsBool() const {
    return dynamic_cast<BoolData*>(&data()) != nullptr;
}

CheatEditResult CheatableData::ResetValue() {
    PrefsData& value = data();
    const std::string& key = value.Key();
    std::optional<PrefsEntry> before;
    try {
        // Without a snapshot a failed edit could not be undone, so an unreadable store refuses the
        // edit before anything is written.
        before = StoredEntry(key);
    } catch (const std::exception& e) {
        last = {false, "CheatableData::ResetValue(): " + displayName + ": the store cannot be read: " + e.what()};
        engine::Log::Error(last.message);
        edited = true;
        return last;
    }
    try {
        value.ResetValue(content);
        std::string shown = value.ToString(); // what was stored must read back as the type
        std::optional<PrefsEntry> after = StoredEntry(key);
        // If "[1, 2]" was stored and the text form is "[1,2]", the second write stores "[1,2]".
        // Entries stored as Int or Float skip this, since their text field is not the value.
        if (after && after->type == PrefsType::String && after->text != shown) {
            value.ResetValue(shown);
            shown = value.ToString();
        }
        content = shown;
        last = {true, {}};
        engine::Log::Info("CheatableData::ResetValue(): " + displayName + " (key \"" + key + "\") is now " + shown);
    } catch (const std::exception& e) {
        std::string message = "CheatableData::ResetValue(): " + displayName + " refused \"" + content + "\": " + e.what();
        // The snapshot may be empty here, in which case Restore removes a key that the failed edit
        // created.
        std::string unrestored = Restore(key, before);
        if (!unrestored.empty())
            message += " (and the previous value could not be put back: " + unrestored + ")";
        last = {false, message};
        engine::Log::Error(message);
    }
    edited = true;
    return last;
}

void CheatPlayerDataInfo::Build() {
    // Rebuilding invalidates every pointer that Find returned earlier, since those point into this
    // vector.
    cheatableDataDic.clear();
    for (const CheatableClass& marked : Cheatable::Classes())
        for (const CheatableProperty& property : marked.properties)
            cheatableDataDic.emplace_back(marked.attribute.displayName, property.attribute.displayName, property.data);
    built_ = true;
}

CheatableData* CheatPlayerDataInfo::Find(const std::string& displayName) {
    for (CheatableData& entry : cheatableDataDic)
        if (entry.displayName == displayName)
            return &entry;
    return nullptr;
}
