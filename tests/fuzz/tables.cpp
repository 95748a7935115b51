// The table loader: a table's JSON text read as every record type, the level composition of what
// it read, and the cipher the tables ship under.
//
// Promises checked: a bad table is a TableLoadError, never another exception; a row that loads
// holds exactly what the text says (no number cut to fit, no value of another kind taken); a
// level that passes its check composes to three copies of each kind it asks for; the cipher gives
// back what it was given.
#include "tests/fuzz/FuzzSupport.h"

#include "game/foundation/Dbg.h"
#include "game/tables/ItemSizeClass.h"
#include "game/tables/LevelInfoConfig.h"
#include "game/tables/XlsxJsonStructureLoader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

using Json = nlohmann::json;

// The shipped item table, grouped as the game groups it: what fuzzed levels are composed from.
LevelInfoConfig::GroupMap& ShippedGroups() {
    static LevelInfoConfig::GroupMap groups = [] {
        std::ifstream in(TRAYFALL_SOURCE_DIR "/content/tables/ItemInfo.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LevelInfoConfig::GroupMap g;
        LevelInfoConfig::AddToGroups(g, XlsxJsonStructureLoader::Parse<XlsxInfo::ItemInfo>(text, "ItemInfo", "ItemInfo"));
        return g;
    }();
    return groups;
}

std::string Dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A loaded field against the text it came from.
struct FieldCheck {
    const Json& row;
    template <class F> void operator()(const char* name, const F& field, XlsxInfo::Presence) const {
        auto it = row.find(name);
        if (it == row.end() || it->is_null())
            return;
        std::string what = std::string("field \"") + name + "\" read from " + Dump(*it);
        if constexpr (std::is_same_v<F, int>) {
            FUZZ_CHECK(it->is_number_integer(), what);
            bool same = it->is_number_unsigned() ? field >= 0 && it->get<uint64_t>() == static_cast<uint64_t>(field)
                                                 : it->get<int64_t>() == field;
            FUZZ_CHECK(same, what + " became " + std::to_string(field));
        } else if constexpr (std::is_same_v<F, float>) {
            FUZZ_CHECK(it->is_number(), what);
            FUZZ_CHECK(std::isfinite(field), what + " became " + std::to_string(field));
            FUZZ_CHECK(field == static_cast<float>(it->get<double>()), what + " became " + std::to_string(field));
        } else if constexpr (std::is_same_v<F, std::string>) {
            FUZZ_CHECK(it->is_string() && it->get<std::string>() == field, what);
        } else {
            FUZZ_CHECK(it->is_array() && it->size() == field.size(), what);
            for (size_t i = 0; i < field.size(); ++i)
                FUZZ_CHECK((*it)[i].is_null() ? field[i].empty() : (*it)[i] == field[i], what);
        }
    }
};

void ComposeChecked(const XlsxInfo::LevelInfo& level) {
    auto& groups = ShippedGroups();
    auto group = groups.find(level.itemCategory);
    if (group == groups.end())
        return;
    if (!LevelInfoConfig::Check(level, &group->second).empty()) {
        try {
            LevelInfoConfig::Compose(level, group->second);
            FUZZ_CHECK(false, "level " + std::to_string(level.id) + " composed although its check failed");
        } catch (const LevelCompositionError&) {
        }
        return;
    }
    int patternIndex = -1;
    std::vector<int> ids = LevelInfoConfig::Compose(level, group->second, &patternIndex);
    size_t kinds = 0;
    for (int size : ItemSizeClass::All)
        kinds += static_cast<size_t>(std::max(0, LevelInfoConfig::KindCount(level, size)));
    // A pattern's token places three copies of a kind taken from those chosen, or three zeros for
    // a number that is no size class.
    size_t expected = 3 * kinds;
    if (patternIndex >= 0) {
        auto patterns = LevelInfoConfig::Patterns(level);
        for (const auto& token : LevelInfoConfig::ParsePattern(patterns[static_cast<size_t>(patternIndex)]))
            if (!ItemSizeClass::IsValid(token.itemSize))
                expected += 3;
    }
    FUZZ_CHECK(ids.size() == expected, "level composed " + std::to_string(ids.size()) + " ids, not " +
                                           std::to_string(expected));
}

template <class T> void ReadAs(const std::string& text) {
    std::vector<T> rows;
    try {
        rows = XlsxJsonStructureLoader::Parse<T>(text, "fuzz", T::TypeName);
    } catch (const TableLoadError&) {
        return;
    }
    Json doc = Json::parse(text);
    const Json& data = doc["data"];
    FUZZ_CHECK(rows.size() == data.size(), std::string(T::TypeName) + ": rows lost");
    for (size_t i = 0; i < rows.size(); ++i)
        T::Visit(rows[i], FieldCheck{data[i]});
    if constexpr (std::is_same_v<T, XlsxInfo::LevelInfo>)
        for (const auto& level : rows)
            ComposeChecked(level);
    if constexpr (std::is_same_v<T, XlsxInfo::ItemInfo>) {
        LevelInfoConfig::GroupMap groups;
        LevelInfoConfig::AddToGroups(groups, rows);
    }
}

void CipherRoundTrip(const std::string& text) {
    // The resource text itself, as a broken install would hand it over.
    try {
        XlsxJsonStructureLoader::Decipher(text, "fuzz", "fuzz");
    } catch (const TableLoadError&) {
    }
    std::string shipped = XlsxJsonStructureLoader::Encipher(text);
    if (text.empty()) {
        FUZZ_CHECK(shipped.empty(), "an empty text was enciphered");
        return;
    }
    try {
        FUZZ_CHECK(XlsxJsonStructureLoader::Decipher(shipped, "fuzz", "fuzz") == text, "the cipher changed the text");
    } catch (const TableLoadError& e) {
        // Only text that is not UTF-8 may be refused on the way back.
        FUZZ_CHECK(std::string(e.what()).find("UTF-8") != std::string::npos, e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    ShippedGroups();
    return 0;
}

// Each table is read as the record types whose field names it mentions (all of them when it names
// none): reading every text as all seven types would spend most of the time on refusals.
template <class T> bool Mentions(const std::string& text) {
    bool named = false;
    T record;
    T::Visit(record, [&](const char* name, const auto&, XlsxInfo::Presence) {
        named = named || (std::string_view(name) != "id" && text.find(name) != std::string::npos);
    });
    return named;
}

template <class... T> void ReadAsMentioned(const std::string& text) {
    bool any = (Mentions<T>(text) || ...);
    ((!any || Mentions<T>(text) ? ReadAs<T>(text) : void()), ...);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(fuzz::Text(data, size));
    ReadAsMentioned<XlsxInfo::ItemInfo, XlsxInfo::LevelInfo, XlsxInfo::LevelBoxInfo, XlsxInfo::StarBoxInfo,
                    XlsxInfo::CollectionBoxInfo, XlsxInfo::SoundInfo, XlsxInfo::LanguageInfo>(text);
    CipherRoundTrip(text);
    return 0;
}
