// A text label filled from the language table: prefix + the key's text (with the inserted value
// as {0}) + suffix. Screens change the key, the inserted value, the prefix or the suffix through
// the setters, which refresh the label.
#pragma once

#include "engine/core/Object.h"
#include "game/localization/LocalizedComponent.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Text;
}

class LocalizationText : public LocalizedComponent {
public:
    // Designer-set; at run time go through the setters so the label follows.
    std::string key;
    std::string prefix;
    std::string suffix;
    std::string insertRich;         // a format around the inserted value ("<b>{0}</b>"); empty: none
    std::string insertText;         // the inserted value
    engine::Ref<engine::Text> text; // the text widget of this object, taken on creation

    std::string TypeName() const override { return "LocalizationText"; }
    void Awake() override;

    const std::string& Key() const { return key; }
    void SetKey(const std::string& value);
    // `insertText`, or `insertRich` formatted with it as {0}.
    std::string InsertText() const;
    void SetInsertText(const std::string& value);
    void SetInsertText(int value) { SetInsertText(std::to_string(value)); }
    const std::string& Prefix() const { return prefix; }
    void SetPrefix(const std::string& value);
    const std::string& Suffix() const { return suffix; }
    void SetSuffix(const std::string& value);

    // Shows the label; a text that is not a valid format is logged and the label keeps its text.
    void RefreshDisplay() override;

    // `format` as a composite format with `argument` as {0} ("{{" and "}}" are literal braces,
    // "{0,5}" pads, a format part after ":" is ignored for text). None for a malformed format or
    // another argument number; `error` then says why.
    static std::optional<std::string> Format(std::string_view format, std::string_view argument,
                                             std::string* error = nullptr);

private:
    std::optional<std::string> Inserted(std::string* error) const;
};
