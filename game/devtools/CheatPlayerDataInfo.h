// The persisted values the debug console shows and edits: every property registered with a
// CheatableAttribute mark, under its display name, edited through its own typed wrapper.
//
// An edit passes the text to the wrapper's ResetValue, so it parses and stores exactly as the game's
// own writes do. It is refused, with a message and the stored value left as it was, when the
// wrapper rejects the text or when what it stored no longer reads back (a collection given text
// that is not its JSON). A value stored as text whose text form differs from what was typed (a
// collection typed with blanks, or with extra members) is stored again in its text form, which is
// the stored shape.
#pragma once

#include <functional>
#include <string>
#include <vector>

class PrefsData;

struct CheatEditResult {
    bool accepted = false;
    std::string message; // why it was refused; empty when accepted
};

class CheatableData {
public:
    CheatableData(std::string group, std::string displayName, std::function<PrefsData&()> data);

    std::string group;       // display name of the marked class
    std::string displayName; // display name of the property
    std::function<PrefsData&()> data;
    std::string content;     // the text being edited; the value's text form at first

    // The value's text form, or the reason it cannot be read.
    std::string CurrentText() const;
    // True when a BoolData: its ResetValue stores false only for "0".
    bool IsBool() const;
    // Passes `content` to the value's ResetValue; see above. Refusals are logged too.
    CheatEditResult ResetValue();

    // The outcome of the last edit, for the console to show.
    CheatEditResult last;
    bool edited = false;
    // Where the GUI drew the text field in its last frame (window points from the top-left).
    float fieldX = 0, fieldY = 0, fieldWidth = 0, fieldHeight = 0;
};

class CheatPlayerDataInfo {
public:
    // Built on first use from the marked classes, in their registration order.
    void Build();
    bool IsBuilt() const { return built_; }

    std::vector<CheatableData> cheatableDataDic;
    // The entry of `displayName` (the first when two classes use one name); null when none.
    CheatableData* Find(const std::string& displayName);

private:
    bool built_ = false;
};
