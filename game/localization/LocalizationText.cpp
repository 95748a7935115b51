/*
 * Builds a label from a localized text, an inserted value, and a prefix and suffix. A refresh
 * first formats insertText through insertRich, then formats the result into the text of the key,
 * and assigns the label only after both succeed. The setters refresh when their value really
 * changes.
 */
#include "game/localization/LocalizationText.h"

#include "engine/core/Prefab.h"
#include "engine/ui/Text.h"
#include "game/foundation/Dbg.h"
#include "game/localization/LanguageData.h"

TRAYFALL_COMPONENT(LocalizationText) {
    type.Field("key", &LocalizationText::key)
        .Field("prefix", &LocalizationText::prefix)
        .Field("suffix", &LocalizationText::suffix)
        .Field("insertRich", &LocalizationText::insertRich)
        .Field("insertText", &LocalizationText::insertText);
}

namespace {

// The limit also keeps the digit-by-digit sum in readNumber far from overflowing.
constexpr long maxNumber = 100000; // argument numbers and widths beyond this are malformed

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Characters (UTF-8 code points) of a text.
size_t CodePoints(std::string_view text) {
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" counts as one.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

void LocalizationText::Awake() {
    text = GetComponent<engine::Text>();
}

void LocalizationText::SetKey(const std::string& value) {
    if (value == key)
        return;
    key = value;
    RefreshDisplay();
}

void LocalizationText::SetInsertText(const std::string& value) {
    if (value == insertText)
        return;
    insertText = value;
    RefreshDisplay();
}

void LocalizationText::SetPrefix(const std::string& value) {
    if (value == prefix)
        return;
    prefix = value;
    RefreshDisplay();
}

void LocalizationText::SetSuffix(const std::string& value) {
    if (value == suffix)
        return;
    suffix = value;
    RefreshDisplay();
}

std::optional<std::string> LocalizationText::Inserted(std::string* error) const {
    // An empty insertRich means no decoration; formatting with it would lose the inserted text.
    if (insertRich.empty())
        return insertText;
    return Format(insertRich, insertText, error);
}

std::string LocalizationText::InsertText() const {
    // Falls back to the undecorated text when insertRich is malformed, without logging.
    return Inserted(nullptr).value_or(insertText);
}

void LocalizationText::RefreshDisplay() {
    if (!text)
        return;
    std::string error;
    auto inserted = Inserted(&error);
    if (!inserted) {
        Dbg::LogError("LocalizationText::RefreshDisplay(): insertRich \"" + insertRich + "\" is not a valid format (" +
                      error + "); the label keeps its text");
        return;
    }
    // With insertRich "<b>{0}</b>", insertText "5" and the text "Level {0}", the body becomes
    // "Level <b>5</b>".
    std::string localized = LanguageData::GetLocalization(key);
    auto body = Format(localized, *inserted, &error);
    if (!body) {
        Dbg::LogError("LocalizationText::RefreshDisplay(): the text of key \"" + key + "\" is not a valid format (" +
                      error + "); the label keeps its text");
        return;
    }
    // Prefix and suffix are joined after formatting, so braces in them are plain characters.
    text->text = prefix + *body + suffix;
}

// Copies the format in one pass and replaces {0}, optionally with a width as in {0,5}. The
// argument is never scanned itself, so braces in it are kept as they are. A malformed format gives
// std::nullopt, with the reason in error if that is not null.
std::optional<std::string> LocalizationText::Format(std::string_view format, std::string_view argument,
                                                    std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Moves i past the digits and succeeds even when there are none, so callers test for a first
    // digit beforehand.
    auto readNumber = [&](size_t& i, long& out) {
        out = 0;
        while (i < format.size() && IsDigit(format[i])) {
            out = out * 10 + (format[i] - '0');
            if (out > maxNumber)
                return false;
            ++i;
        }
        return true;
    };
    std::string out;
    out.reserve(format.size() + argument.size());
    size_t i = 0;
    const size_t n = format.size();
    while (i < n) {
        char c = format[i];
        // A literal brace is written doubled in the format; "}}" gives one "}".
        if (c == '}') {
            if (i + 1 < n && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            return fail("a single \"}\" at " + std::to_string(i));
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        // Remembers where the "{" stood, for the error messages, while i moves on.
        const size_t start = i++;
        long index = 0;
        if (i >= n || !IsDigit(format[i]) || !readNumber(i, index))
            return fail("a \"{\" without an argument number at " + std::to_string(start));
        while (i < n && format[i] == ' ')
            ++i;
        long width = 0;
        bool leftAligned = false;
        if (i < n && format[i] == ',') {
            ++i;
            while (i < n && format[i] == ' ')
                ++i;
            if (i < n && format[i] == '-') {
                leftAligned = true;
                ++i;
            }
            if (i >= n || !IsDigit(format[i]) || !readNumber(i, width))
                return fail("a bad width at " + std::to_string(start));
            while (i < n && format[i] == ' ')
                ++i;
        }
        // A format specifier is skipped and has no effect: {0:N2} inserts the argument unchanged.
        if (i < n && format[i] == ':') {
            while (i < n && format[i] != '}' && format[i] != '{')
                ++i;
        }
        if (i >= n || format[i] != '}')
            return fail("an unclosed \"{\" at " + std::to_string(start));
        ++i;
        if (index != 0)
            return fail("argument {" + std::to_string(index) + "} where only {0} is given");
        // Width counts code points, markup tags in the argument included. For "ab", {0,5} puts
        // three spaces before it and {0,-5} puts them after.
        size_t length = CodePoints(argument);
        // The comparison comes before the subtraction because unsigned sizes would wrap when the
        // argument is longer than the width; it is then inserted whole, never cut.
        std::string pad(static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0, ' ');
        if (!leftAligned)
            out += pad;
        out += argument;
        if (leftAligned)
            out += pad;
    }
    return out;
}
