/*
 * Loads the authored JSON tables into typed records and gathers what is wrong with them as Problem
 * entries in a vector the caller owns. ReadTables does the strict part: file shape, field names
 * and field types. The AuthoredTables it returns goes to CheckTables, whose Checker applies the
 * rules on values and between tables, and to CheckVisibleTexts, which walks the .prefab and .scene
 * node trees and compares their texts with the text table. These three append to the vector and
 * never clear it, so one vector can collect the results of a whole run. CheckCompositeFormat
 * stands apart: it looks at a single text and returns the first fault it meets.
 */
#include "tools/pack/TablesCheck.h"

#include "game/tables/ItemSizeClass.h"
#include "game/tables/LevelInfoConfig.h"
#include "game/tables/TextKeys.h"
#include "game/tables/TutorialLevel.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace pack::tables {
namespace fs = std::filesystem;
using nlohmann::json;

// Row numbers are 1-based, which leaves 0 free to mean a problem of the file as a whole; such a
// problem is printed without a row.
std::string Problem::Text() const {
    if (row > 0)
        return fmt::format("{} row {}: {}", file, row, rule);
    return fmt::format("{}: {}", file, rule);
}

// Reading and reporting both build the path here, so a rule broken in Checker names the same file
// that ReadTable opened.
fs::path TableFile(const fs::path& tablesDir, std::string_view typeName) {
    return tablesDir / (std::string(typeName) + ".json");
}

namespace {

// ---- strict reading ----

bool Fits(const json& v, const int&) {
    // The value is taken as 64 bits before the range test, so 3000000000 is refused instead of
    // being narrowed to some other int. A number written as 1.0 is a float to the JSON library and
    // is refused too. The type test must stay first, because get throws on a value that is no
    // number.
    return v.is_number_integer() && v.get<int64_t>() >= INT_MIN && v.get<int64_t>() <= INT_MAX;
}
bool Fits(const json& v, const float&) {
    // Whole numbers pass as well, so a float field may be written as 1 or 1.0.
    return v.is_number() && std::isfinite(v.get<double>());
}
bool Fits(const json& v, const std::string&) {
    return v.is_string();
}
bool Fits(const json& v, const std::vector<std::string>&) {
    // An empty list passes; one element that is no string refuses the whole list.
    if (!v.is_array())
        return false;
    for (const auto& e : v)
        if (!e.is_string())
            return false;
    return true;
}
// The argument only selects the overload by the type of the field; its value is not read. A field
// type that is new to the tables needs an overload of both Fits and Expected, since ReadTable
// calls the two with the same field.
const char* Expected(const int&) {
    return "an integer";
}
const char* Expected(const float&) {
    return "a number";
}
const char* Expected(const std::string&) {
    return "a text";
}
const char* Expected(const std::vector<std::string>&) {
    return "a list of texts";
}

// Reads one table and returns the rows that passed the field checks. A missing file, broken JSON
// or a wrong outer shape gives one problem for the file and an empty result; after that, problems
// are counted per row and reading goes on, so one run shows as many as it can.
template <class T> std::vector<T> ReadTable(const fs::path& tablesDir, std::vector<Problem>& problems) {
    fs::path path = TableFile(tablesDir, T::TypeName);
    std::string file = path.string();
    std::vector<T> rows;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problems.push_back({file, 0, "the table file is missing"});
        return rows;
    }
    std::ostringstream text;
    text << in.rdbuf();
    json doc;
    try {
        // Parsing throws on malformed text, and e.what() carries the position of the error into
        // the problem.
        doc = json::parse(text.str());
    } catch (const json::parse_error& e) {
        problems.push_back({file, 0, std::string("not valid JSON: ") + e.what()});
        return rows;
    }
    // The order of these tests matters: operator[] on a non-const json inserts a key that is
    // absent, so contains has to come before doc["data"]. The size test refuses additional
    // top-level keys.
    if (!doc.is_object() || doc.size() != 1 || !doc.contains("data") || !doc["data"].is_array()) {
        problems.push_back({file, 0, "must be an object with the one key \"data\" holding a list of rows"});
        return rows;
    }
    const json& data = doc["data"];
    for (size_t i = 0; i < data.size(); ++i) {
        int row = static_cast<int>(i + 1);
        const json& j = data[i];
        if (!j.is_object()) {
            problems.push_back({file, row, "a row must be an object"});
            continue;
        }
        // The record starts with the defaults of T. An optional field that is absent keeps its
        // default, because the visitor returns before it writes anything.
        T record;
        bool good = true;
        std::set<std::string> known;
        // Visit names each field of T together with a reference to it, so this one lambda serves
        // every table. A return inside it skips only the current field, and the remaining fields
        // are still checked.
        T::Visit(record, [&](const char* name, auto& field, XlsxInfo::Presence presence) {
            // The name is noted before the value is looked at; otherwise a field with a wrong type
            // would be reported a second time as unknown below.
            known.insert(name);
            auto it = j.find(name);
            if (it == j.end()) {
                if (presence == XlsxInfo::Presence::Required) {
                    problems.push_back({file, row, fmt::format("field \"{}\" is missing", name)});
                    good = false;
                }
                return;
            }
            if (!Fits(*it, field)) {
                problems.push_back({file, row, fmt::format("field \"{}\" must be {}", name, Expected(field))});
                good = false;
                return;
            }
            // Reached only once Fits has accepted the value, so the conversion gets a JSON type it
            // can read.
            it->get_to(field);
        });
        // The opposite direction: keys of the row that Visit never named. This catches misspelled
        // optional fields, which would otherwise silently keep their default.
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!known.count(it.key())) {
                problems.push_back({file, row, fmt::format("unknown field \"{}\"", it.key())});
                good = false;
            }
        }
        // A row with any problem is left out, so the later rules never judge a default that stands
        // in for a refused value.
        if (good)
            rows.push_back(std::move(record));
    }
    return rows;
}

// ---- rules ----

// The languages the game can select, each of which every key it shows needs a text in.
constexpr std::array<std::pair<const char*, std::string XlsxInfo::LanguageInfo::*>, 6> Selectable{{
    {"English", &XlsxInfo::LanguageInfo::English},
    {"Japanese", &XlsxInfo::LanguageInfo::Japanese},
    {"Korean", &XlsxInfo::LanguageInfo::Korean},
    {"SimplifiedChinese", &XlsxInfo::LanguageInfo::SimplifiedChinese},
    {"TraditionalChinese", &XlsxInfo::LanguageInfo::TraditionalChinese},
    {"Russian", &XlsxInfo::LanguageInfo::Russian},
}};

// Applies the rules that need whole tables. It keeps references only, so the directory, the tables
// and the problem list must outlive it; CheckTables builds and runs it within one statement.
class Checker {
public:
    Checker(const fs::path& dir, const AuthoredTables& t, std::vector<Problem>& problems)
        : dir(dir), t(t), problems(problems) {}

    // The steps share no results, only the tables and the problem list, so their order decides
    // just the order of the problems.
    void Run() {
        Items();
        Levels();
        LevelBoxes();
        StarBoxes();
        CollectionBoxes();
        Sounds();
        Texts();
    }

private:
    const fs::path& dir;
    const AuthoredTables& t;
    std::vector<Problem>& problems;

    std::string File(const char* typeName) const { return TableFile(dir, typeName).string(); }

    // T selects the file to name and can't be deduced from the arguments, so each call has to
    // spell it out. Row 0 marks a problem of the whole table.
    template <class T> void Add(int row, std::string rule) {
        problems.push_back({File(T::TypeName), row, std::move(rule)});
    }

    // Ids are unique; with `consecutive` they must also run 1, 2, 3 ... (the game counts the rows and
    // steps through ids one by one).
    template <class T> void Ids(const std::vector<T>& rows, bool consecutive, int minimum = 1) {
        std::map<int, int> first;
        for (size_t i = 0; i < rows.size(); ++i) {
            int row = static_cast<int>(i + 1);
            int id = rows[i].id;
            if (id < minimum)
                Add<T>(row, fmt::format("id {} must be {} or more", id, minimum));
            // emplace leaves an existing entry alone, so the map holds the first row of each id.
            // With ids 5, 7, 5 the third row is reported as a duplicate of row 1.
            auto [it, fresh] = first.emplace(id, row);
            if (!fresh)
                Add<T>(row, fmt::format("duplicate id {} (first in row {})", id, it->second));
        }
        if (consecutive && !rows.empty()) {
            // With n rows it is enough to look for each id from 1 to n: if all are there, no row
            // is left for a duplicate or a larger id. Ids 1, 2, 2, 4 give a duplicate in row 3 and
            // then "id 3 is missing". The search stops at the first gap, because one shifted id
            // could otherwise bring a long list. The order of the rows doesn't matter.
            for (int id = 1; id <= static_cast<int>(rows.size()); ++id)
                if (!first.count(id)) {
                    Add<T>(0, fmt::format("ids must run from 1 to {} without gaps: id {} is missing", rows.size(), id));
                    break;
                }
        }
    }

    void Items() {
        using XlsxInfo::ItemInfo;
        Ids(t.items, false);
        std::map<std::string, int> models;
        for (size_t i = 0; i < t.items.size(); ++i) {
            int row = static_cast<int>(i + 1);
            const ItemInfo& r = t.items[i];
            if (r.itemCategory.empty())
                Add<ItemInfo>(row, "itemCategory is empty");
            if (r.itemCategory == LevelInfoConfig::AllCategory)
                Add<ItemInfo>(row, "itemCategory \"all\" is reserved for levels that draw from every category");
            if (!ItemSizeClass::IsValid(r.itemSize))
                Add<ItemInfo>(row, fmt::format("itemSize {} is not {} ({})", r.itemSize, ItemSizeClass::Range(),
                                               ItemSizeClass::NameList()));
            // The resource name is folder and prefab name joined without a separator, so pathName
            // has to bring its own trailing "\".
            std::string model = r.pathName + r.prefabName;
            if (r.prefabName.empty())
                Add<ItemInfo>(row, "prefabName is empty");
            if (model.find('/') != std::string::npos || model.find("..") != std::string::npos)
                Add<ItemInfo>(row, fmt::format("model resource \"{}\" must use \"\\\" between folders and stay "
                                               "inside the resources",
                                               model));
            // The map remembers which id used a model first. Rows with an empty prefabName are
            // entered too but not reported as duplicates, since they already have the problem of
            // the empty name.
            auto [it, fresh] = models.emplace(model, r.id);
            if (!fresh && !r.prefabName.empty())
                Add<ItemInfo>(row,
                              fmt::format("model resource \"{}\" is already the model of id {}", model, it->second));
            // NominalExtent is indexed with itemSize, so the size must be valid first; an invalid
            // one was already reported above. The scaled extent is rate times nominal extent: a
            // rate of 0.5 on an extent of 3 gives 1.5. The 1e-4 keeps float rounding from refusing
            // an item that fills the slot exactly.
            if (ItemSizeClass::IsValid(r.itemSize)) {
                float extent = r.boxScaleRate * ItemSizeClass::NominalExtent[r.itemSize];
                if (r.boxScaleRate <= 0 || extent > ItemSizeClass::TraySlotExtent + 1e-4f)
                    Add<ItemInfo>(row, fmt::format("boxScaleRate {} does not fit a tray slot: a {} item becomes {:.2f} "
                                                   "units, the slot holds {:.2f}",
                                                   r.boxScaleRate, ItemSizeClass::Name(r.itemSize), extent,
                                                   ItemSizeClass::TraySlotExtent));
            }
            if (std::abs(r.boxPositionX) > ItemSizeClass::TraySlotOffset ||
                std::abs(r.boxPositionZ) > ItemSizeClass::TraySlotOffset)
                Add<ItemInfo>(row, fmt::format("boxPositionX/Z ({}, {}) leave the tray slot (at most {} from its "
                                               "centre)",
                                               r.boxPositionX, r.boxPositionZ, ItemSizeClass::TraySlotOffset));
            // Height has its own lower and upper limit, unlike X and Z, which may move equally far
            // to either side of the centre.
            if (r.boxPositionY < ItemSizeClass::TraySlotLiftMin || r.boxPositionY > ItemSizeClass::TraySlotLiftMax)
                Add<ItemInfo>(row, fmt::format("boxPositionY {} leaves the tray slot ({} to {})", r.boxPositionY,
                                               ItemSizeClass::TraySlotLiftMin, ItemSizeClass::TraySlotLiftMax));
            for (float angle : {r.boxAngleX, r.boxAngleY, r.boxAngleZ})
                if (std::abs(angle) > 360.0f) {
                    // One problem per row is enough here, so the loop ends at the first angle out
                    // of range.
                    Add<ItemInfo>(row, fmt::format("box angle {} is not within -360 to 360 degrees", angle));
                    break;
                }
        }
        std::set<int> ids;
        for (const auto& r : t.items)
            ids.insert(r.id);
        // Going through a set reports an id once even if DefaultGuideIds repeats it.
        for (int id : std::set<int>(DefaultGuideIds.begin(), DefaultGuideIds.end()))
            if (!ids.count(id))
                Add<ItemInfo>(0, fmt::format("id {} of the tutorial level is missing", id));
    }

    void Levels() {
        using XlsxInfo::LevelInfo;
        Ids(t.levels, true);
        if (t.levels.empty())
            Add<LevelInfo>(0, "the game needs at least one level");
        LevelInfoConfig::GroupMap groups;
        // Groups the items by category once, before the loop, so each level can look up its
        // category among the items that really exist.
        LevelInfoConfig::AddToGroups(groups, t.items);
        for (size_t i = 0; i < t.levels.size(); ++i) {
            int row = static_cast<int>(i + 1);
            const LevelInfo& r = t.levels[i];
            if (!(r.levelTime > 0))
                Add<LevelInfo>(row, fmt::format("level {}: levelTime {} must be above 0", r.id, r.levelTime));
            auto group = groups.find(r.itemCategory);
            auto found = group == groups.end() ? nullptr : &group->second;
            if (!found) {
                Add<LevelInfo>(row, fmt::format("level {}: itemCategory \"{}\" is no category of the item table", r.id,
                                                r.itemCategory));
                // Check needs the group of the level, so a level with an unknown category gets no
                // further checks.
                continue;
            }
            for (const auto& problem : LevelInfoConfig::Check(r, found, true))
                Add<LevelInfo>(row, fmt::format("level {}: {}", r.id, problem));
        }
    }

    void LevelBoxes() {
        using XlsxInfo::LevelBoxInfo;
        Ids(t.levelBoxes, true);
        // Starting from 0 makes the first chest need an unlockLevel of at least 1.
        int last = 0;
        for (size_t i = 0; i < t.levelBoxes.size(); ++i) {
            int row = static_cast<int>(i + 1);
            const auto& r = t.levelBoxes[i];
            if (r.unlockLevel <= last)
                Add<LevelBoxInfo>(
                    row, fmt::format("unlockLevel {} must be above the previous chest's {}", r.unlockLevel, last));
            // The number of levels can serve as the last level id because Levels() demands ids
            // from 1 to n without gaps.
            if (r.unlockLevel > static_cast<int>(t.levels.size()))
                Add<LevelBoxInfo>(row, fmt::format("unlockLevel {} lies beyond the last level {}: the chest can never "
                                                   "be claimed",
                                                   r.unlockLevel, t.levels.size()));
            // Taking the maximum keeps one low value from lowering the bar for the rows after it.
            // With 5, 3, 4 both the 3 and the 4 are reported against 5.
            last = std::max(last, r.unlockLevel);
            Rewards<LevelBoxInfo>(row, r);
        }
    }

    // Only the lower limit of unlockStar is checked; unlike the level chests, these rows need not
    // rise from one to the next.
    void StarBoxes() {
        using XlsxInfo::StarBoxInfo;
        Ids(t.starBoxes, true);
        for (size_t i = 0; i < t.starBoxes.size(); ++i) {
            const auto& r = t.starBoxes[i];
            if (r.unlockStar <= 0)
                Add<StarBoxInfo>(static_cast<int>(i + 1), fmt::format("unlockStar {} must be above 0", r.unlockStar));
            Rewards<StarBoxInfo>(static_cast<int>(i + 1), r);
        }
    }

    void CollectionBoxes() {
        using XlsxInfo::CollectionBoxInfo;
        Ids(t.collectionBoxes, true);
        for (size_t i = 0; i < t.collectionBoxes.size(); ++i) {
            const auto& r = t.collectionBoxes[i];
            if (r.collectionCount <= 0)
                Add<CollectionBoxInfo>(static_cast<int>(i + 1),
                                       fmt::format("collectionCount {} must be above 0", r.collectionCount));
            Rewards<CollectionBoxInfo>(static_cast<int>(i + 1), r);
        }
    }

    // Shared by the three kinds of chest, which all carry these three counts. Negative counts are
    // tested first, so the sum is only taken of values that can't cancel out: -1, 1 and 0 add up
    // to 0 but are reported as a negative count, not as an empty chest.
    template <class T> void Rewards(int row, const T& r) {
        if (r.remindCount < 0 || r.freezeCount < 0 || r.coinCount < 0)
            Add<T>(row, "remindCount, freezeCount and coinCount must not be below 0");
        else if (r.remindCount + r.freezeCount + r.coinCount == 0)
            Add<T>(row, "the chest holds no reward");
    }

    void Sounds() {
        using XlsxInfo::SoundInfo;
        // Gaps are left to the loop at the end, which names every missing sound rather than the
        // first one. Together with the upper limit below, the ids must be exactly 1 to SoundCount,
        // in any order.
        Ids(t.sounds, false);
        std::set<int> ids;
        for (size_t i = 0; i < t.sounds.size(); ++i) {
            int row = static_cast<int>(i + 1);
            const auto& r = t.sounds[i];
            ids.insert(r.id);
            if (r.id > SoundCount)
                Add<SoundInfo>(row, fmt::format("id {} is no sound of the game (1-{})", r.id, SoundCount));
            if (r.filePath.empty())
                Add<SoundInfo>(row, "filePath is empty");
            if (r.filePath.find('/') != std::string::npos)
                Add<SoundInfo>(row, fmt::format("filePath \"{}\" must use \"\\\" between folders", r.filePath));
            if (r.delayTime < 0)
                Add<SoundInfo>(row, fmt::format("delayTime {} must not be below 0", r.delayTime));
        }
        for (int id = 1; id <= SoundCount; ++id)
            if (!ids.count(id))
                Add<SoundInfo>(0, fmt::format("sound {} is missing", id));
    }

    void Texts() {
        using XlsxInfo::LanguageInfo;
        // Maps each key to its first row. std::less<> lets find compare directly with the type of
        // use.key.
        std::map<std::string, int, std::less<>> first;
        for (size_t i = 0; i < t.texts.size(); ++i) {
            int row = static_cast<int>(i + 1);
            const auto& r = t.texts[i];
            if (r.Key.empty())
                Add<LanguageInfo>(row, "Key is empty");
            auto [it, fresh] = first.emplace(r.Key, row);
            if (!fresh)
                Add<LanguageInfo>(row, fmt::format("duplicate Key \"{}\" (first in row {})", r.Key, it->second));
            // A key that TextKeys does not list keeps 0 arguments, so any placeholder such as {0}
            // in its texts is refused.
            int arguments = 0;
            for (const auto& use : TextKeys::All)
                if (use.key == r.Key)
                    arguments = use.arguments;
            LanguageInfo::Visit(r, [&](const char* column, const auto& field, XlsxInfo::Presence) {
                using F = std::remove_cvref_t<decltype(field)>;
                // The test must be made at compile time: Visit calls this lambda for each column
                // type, and the code below compiles only for strings. Empty texts are passed over
                // here; whether a language may lack a text depends on the game using the key,
                // which the loop over TextKeys::All decides.
                if constexpr (std::is_same_v<F, std::string>) {
                    if (std::string_view(column) == "Key" || field.empty())
                        return;
                    if (auto why = CheckCompositeFormat(field, arguments, arguments > 0))
                        Add<LanguageInfo>(row, fmt::format("Key \"{}\", {}: {}", r.Key, column, *why));
                }
            });
        }
        // Every key the code passes, with a text in every language the game can select.
        for (const auto& use : TextKeys::All) {
            auto it = first.find(use.key);
            if (it == first.end()) {
                Add<LanguageInfo>(0, fmt::format("Key \"{}\" ({}) is used by the game but missing", use.key, use.use));
                continue;
            }
            // The map holds 1-based rows, so row 1 is index 0. For a duplicated key this is the
            // first row, and only that one is checked for missing languages.
            const auto& r = t.texts[it->second - 1];
            for (const auto& [column, member] : Selectable)
                if ((r.*member).empty())
                    Add<LanguageInfo>(it->second,
                                      fmt::format("Key \"{}\" ({}) has no {} text", use.key, use.use, column));
        }
    }
};

// Whether a text holds a letter of any script (numbers, signs and punctuation are no letters).
bool HasLetters(std::string_view text) {
    // Decodes UTF-8 by hand, with the lead byte giving the length of the sequence. E4 B8 AD has
    // three bytes and gives 0x4000 + 0x0E00 + 0x2D = U+4E2D. The size tests keep the reads inside
    // the text: a sequence cut off at the end is taken as a single byte, so i always moves
    // forward.
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        size_t len = 1;
        if (c >= 0xF0 && i + 3 < text.size()) {
            cp = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu);
            len = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            len = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            len = 2;
        }
        i += len;
        bool ascii = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
        // Beyond ASCII: everything but the blocks of punctuation, signs and symbols.
        bool other = cp >= 0xC0 && !(cp >= 0x2000 && cp <= 0x2BFF) && !(cp >= 0x3000 && cp <= 0x303F) &&
                     !(cp >= 0xFF00 && cp <= 0xFF20) && cp != 0xD7 && cp != 0xF7;
        // U+FF15, a full-width 5, falls in an excluded block and is no letter, while U+FF21, a
        // full-width A, lies just past it and is one. U+00D7 and U+00F7 are the signs for times
        // and divide, which sit among accented letters.
        if (ascii || other)
            return true;
    }
    return false;
}

// One authored node tree: the texts of its nodes against the text table.
class VisibleTexts {
public:
    VisibleTexts(const std::string& file, const std::map<std::string, const XlsxInfo::LanguageInfo*>& rows,
                 std::vector<Problem>& problems)
        : file(file), rows(rows), problems(problems) {}

    // Judges one node from its components, then calls itself for the children. The path grows with
    // each level, such as "Hud" and then "Hud/Play", so a problem can be traced to its node.
    void Node(const json& node, const std::string& path) {
        if (!node.is_object())
            return;
        const json* text = nullptr;
        const json* key = nullptr;
        bool localized = false;
        if (auto components = node.find("components"); components != node.end() && components->is_array())
            for (const json& c : *components) {
                if (!c.is_object())
                    continue;
                std::string type = c.value("type", std::string());
                // This is a copy that ends with the loop step, which is why text and key point
                // into c instead. The const operator[] used for that needs the key to exist, and
                // the contains tests on the copy ensure it.
                const json fields = c.value("fields", json::object());
                if (type == "Text" && fields.contains("text") && fields["text"].is_string())
                    text = &c["fields"]["text"];
                if (type == "LocalizationText") {
                    localized = true;
                    if (fields.contains("key") && fields["key"].is_string())
                        key = &c["fields"]["key"];
                }
            }
        // A template's text is filled from a key at run time (a tip): it shows nothing of its own.
        bool runtimeText = !key && (!text || !HasLetters(text->get<std::string>()));
        // A node with a LocalizationText but no key is reported if its text is "Play", through the
        // lookup of an empty key, and accepted if its text is "0". Without a LocalizationText,
        // "Play" needs a key and "0" does not. A node that has a key is checked whatever its text
        // holds.
        if (localized && !runtimeText)
            Key(key ? key->get<std::string>() : std::string(), path);
        else if (text && HasLetters(text->get<std::string>()) && text->get<std::string>() != GameLogo)
            Add(fmt::format("node \"{}\" shows \"{}\" without a text key: give it a LocalizationText with a key "
                            "of the text table (numbers and the logo need none)",
                            path, text->get<std::string>()));
        // Children with an "include" entry are not entered. The path is empty when the root has no
        // name, and then no leading "/" is added.
        if (auto children = node.find("children"); children != node.end() && children->is_array())
            for (const json& child : *children)
                if (child.is_object() && !child.contains("include"))
                    Node(child, path.empty() ? child.value("name", std::string("?"))
                                             : path + "/" + child.value("name", std::string("?")));
    }

private:
    const std::string& file;
    const std::map<std::string, const XlsxInfo::LanguageInfo*>& rows;
    std::vector<Problem>& problems;

    void Add(std::string rule) { problems.push_back({file, 0, std::move(rule)}); }

    void Key(const std::string& key, const std::string& path) {
        auto it = rows.find(key);
        // An empty key is refused even if the text table holds a row with an empty Key.
        if (key.empty() || it == rows.end()) {
            Add(fmt::format("node \"{}\": the text key \"{}\" is not in the text table", path, key));
            return;
        }
        for (const auto& [column, member] : Selectable)
            if ((it->second->*member).empty())
                Add(fmt::format("node \"{}\": the text key \"{}\" has no {} text", path, key, column));
    }
};

} // namespace

void CheckVisibleTexts(const fs::path& contentDir, const AuthoredTables& tables, std::vector<Problem>& problems) {
    std::map<std::string, const XlsxInfo::LanguageInfo*> rows;
    // The map points into tables.texts, so the tables must stay unchanged while it is used. The
    // first row wins for a duplicated key, as in Checker::Texts.
    for (const auto& r : tables.texts)
        rows.emplace(r.Key, &r);
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(contentDir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && (it->path().extension() == ".prefab" || it->path().extension() == ".scene"))
            files.push_back(it->path());
    // Directory iteration has no defined order; sorting makes the problems come out in the same
    // order on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        // With exceptions switched off, malformed input gives a discarded value, so one broken
        // file does not end the run. The gallery skipped below passes through this test too and
        // has to be valid JSON.
        json tree = json::parse(in, nullptr, false);
        std::string file = path.string();
        if (tree.is_discarded()) {
            problems.push_back({file, 0, "not valid JSON"});
            continue;
        }
        // The widget gallery is a developer's view of the style kit, never shown to a player; its
        // language chips name each language in itself on purpose.
        if (path.filename() == "WidgetGalleryWindow.prefab")
            continue;
        // value() throws on anything but an object, hence the test before the name is read. Node
        // then ignores a root that is no object.
        VisibleTexts(file, rows, problems).Node(tree, tree.is_object() ? tree.value("name", std::string()) : "");
    }
}

// Scans the text once from left to right and returns the first fault, or nullopt if there is none.
// Positions in the messages are 1-based and count bytes, not characters. With mustUse, each of the
// arguments has to appear at least once.
std::optional<std::string> CheckCompositeFormat(std::string_view text, int arguments, bool mustUse) {
    // A negative count is raised to 0, because the cast to size_t would turn it into a huge size.
    std::vector<bool> used(static_cast<size_t>(std::max(arguments, 0)), false);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '}') {
            // A doubled brace stands for a brace in the text. In "{{0}}" both pairs are skipped as
            // a whole, so the 0 between them is plain text and no argument.
            if (i + 1 < text.size() && text[i + 1] == '}') {
                ++i;
                continue;
            }
            return fmt::format("a single \"}}\" at {} (write \"}}}}\" for a brace)", i + 1);
        }
        if (c != '{')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '{') {
            ++i;
            continue;
        }
        size_t close = text.find('}', i);
        if (close == std::string_view::npos)
            return fmt::format("a single \"{{\" at {} (write \"{{{{\" for a brace)", i + 1);
        std::string_view item = text.substr(i + 1, close - i - 1);
        size_t digits = 0;
        while (digits < item.size() && item[digits] >= '0' && item[digits] <= '9')
            ++digits;
        // The digits must come directly after the brace and be followed by nothing, a "," or a
        // ":". So {0}, {0,5} and {1:00} pass, while {}, {name} and {0x} are refused. In the
        // messages "{{{}}}" prints the item inside literal braces.
        if (digits == 0 || (digits < item.size() && item[digits] != ',' && item[digits] != ':'))
            return fmt::format("\"{{{}}}\" at {} is no argument like {{0}}", std::string(item), i + 1);
        int index = std::stoi(std::string(item.substr(0, digits)));
        // Must come before the write to used, which has one entry per argument. With 2 arguments,
        // {2} is refused and the message offers {0} to {1}.
        if (index >= arguments)
            return arguments == 0
                       ? fmt::format("\"{{{}}}\" at {}: this text takes no inserted value", std::string(item), i + 1)
                       : fmt::format("\"{{{}}}\" at {}: only {{0}} to {{{}}} are inserted", std::string(item), i + 1,
                                     arguments - 1);
        used[static_cast<size_t>(index)] = true;
        // Continues at the closing brace, which the loop then steps over; otherwise it would be
        // taken for a single "}".
        i = close;
    }
    // "{0} of {0}" with 2 arguments passes the scan but is refused here, because {1} never
    // appears.
    if (mustUse)
        for (size_t k = 0; k < used.size(); ++k)
            if (!used[k])
                return fmt::format("the inserted value {{{}}} is missing", k);
    return std::nullopt;
}

// Every table is read even if an earlier one failed, so one call covers them all. A table that
// couldn't be read comes back empty, and CheckTables on that result adds follow-on problems, such
// as each sound being missing.
AuthoredTables ReadTables(const fs::path& tablesDir, std::vector<Problem>& problems) {
    AuthoredTables t;
    t.items = ReadTable<XlsxInfo::ItemInfo>(tablesDir, problems);
    t.levels = ReadTable<XlsxInfo::LevelInfo>(tablesDir, problems);
    t.levelBoxes = ReadTable<XlsxInfo::LevelBoxInfo>(tablesDir, problems);
    t.starBoxes = ReadTable<XlsxInfo::StarBoxInfo>(tablesDir, problems);
    t.collectionBoxes = ReadTable<XlsxInfo::CollectionBoxInfo>(tablesDir, problems);
    t.sounds = ReadTable<XlsxInfo::SoundInfo>(tablesDir, problems);
    t.texts = ReadTable<XlsxInfo::LanguageInfo>(tablesDir, problems);
    return t;
}

// Reads nothing from disk: tablesDir only serves to name the files in the problems, so it should
// be the directory the tables were read from.
void CheckTables(const fs::path& tablesDir, const AuthoredTables& tables, std::vector<Problem>& problems) {
    Checker(tablesDir, tables, problems).Run();
}

} // namespace pack::tables
