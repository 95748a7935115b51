// Reading and checking the authored tables of content/tables/ (one JSON file per record type,
// {"data":[...]}). Reading is strict: every row holds exactly its record's fields with their types.
// The checks are the rules the game relies on; each problem names the file, the row and the rule.
#pragma once

#include "game/foundation/SoundType.h"
#include "game/tables/XlsxInfo.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pack::tables {

struct Problem {
    std::string file; // the authored file
    int row = 0;      // 1-based row of its "data" list; 0 for the file as a whole
    std::string rule;

    std::string Text() const;
};

struct AuthoredTables {
    std::vector<XlsxInfo::ItemInfo> items;
    std::vector<XlsxInfo::LevelInfo> levels;
    std::vector<XlsxInfo::LevelBoxInfo> levelBoxes;
    std::vector<XlsxInfo::StarBoxInfo> starBoxes;
    std::vector<XlsxInfo::CollectionBoxInfo> collectionBoxes;
    std::vector<XlsxInfo::SoundInfo> sounds;
    std::vector<XlsxInfo::LanguageInfo> texts;
};

// The authored file of a record type: <tablesDir>/<TypeName>.json.
std::filesystem::path TableFile(const std::filesystem::path& tablesDir, std::string_view typeName);

// Reads every table; what does not read adds a problem (and leaves that table or row out).
AuthoredTables ReadTables(const std::filesystem::path& tablesDir, std::vector<Problem>& problems);

// The rules across rows and tables. Rows are numbered as read, so run it on tables that read
// without problems.
void CheckTables(const std::filesystem::path& tablesDir, const AuthoredTables& tables, std::vector<Problem>& problems);

// The texts a player sees in the authored windows and scenes (every *.prefab and *.scene under
// `contentDir`): each needs a LocalizationText on its node whose key the text table holds, with a
// text in every language the game can select. Texts without letters (numbers, "0%") and the logo
// need none.
void CheckVisibleTexts(const std::filesystem::path& contentDir, const AuthoredTables& tables,
                       std::vector<Problem>& problems);

// The logo: the game's name, shown as it is in every language.
inline constexpr std::string_view GameLogo = "Trayfall";

// Why `text` is not a composite format with `arguments` arguments ({0} ...; "{{" and "}}" stand for
// braces), or none. With `mustUse`, every argument must occur.
std::optional<std::string> CheckCompositeFormat(std::string_view text, int arguments, bool mustUse);

// The sound numbers the game plays: 1 to the last of SoundType.
inline constexpr int SoundCount = SoundType::ItemLand;

} // namespace pack::tables
