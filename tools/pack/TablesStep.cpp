// trayfall-pack tables: reads content/tables/*.json, checks them, and writes each table as the game
// reads it: enciphered, Base64, under its computed name in Resources/Jsons/.
#include "tools/pack/PackStep.h"
#include "tools/pack/TablesCheck.h"

#include "game/foundation/Utils.h"
#include "game/tables/XlsxJsonStructureLoader.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace {
namespace fs = std::filesystem;
using pack::tables::Problem;

// The shipped JSON of a table: every field of every row, in field order, compact.
template <class T> std::string TableJson(const std::vector<T>& rows) {
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (const auto& r : rows) {
        nlohmann::ordered_json row = nlohmann::ordered_json::object();
        T::Visit(r, [&](const char* name, const auto& field, XlsxInfo::Presence) { row[name] = field; });
        data.push_back(std::move(row));
    }
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["data"] = std::move(data);
    return doc.dump();
}

// The file a resource name stands for: its backslashes are folders; ".txt" is dropped by the game.
fs::path ResourceFile(const fs::path& resourcesDir, std::string name) {
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return resourcesDir / (name + ".txt");
}

// Writes one table and reads it back the way the game does, so that a table that would not load
// never ships.
template <class T> bool WriteTable(const pack::PackContext& ctx, const std::vector<T>& rows) {
    std::string name = XlsxJsonStructureLoader::ResourceName(T::TypeName);
    std::string shipped = XlsxJsonStructureLoader::Encipher(TableJson(rows));
    try {
        auto back = XlsxJsonStructureLoader::Parse<T>(XlsxJsonStructureLoader::Decipher(shipped, name, T::TypeName),
                                                      name, T::TypeName);
        if (back.size() != rows.size())
            throw std::runtime_error("rows were lost");
    } catch (const std::exception& e) {
        ctx.err << "trayfall-pack tables: " << T::TypeName << " does not read back: " << e.what() << "\n";
        return false;
    }
    if (!pack::WriteIfChanged(ResourceFile(ctx.ResourcesDir(), name), shipped, ctx.err))
        return false;
    ctx.out << "  " << T::TypeName << ": " << rows.size() << " rows -> " << name << "\n";
    return true;
}

} // namespace

TRAYFALL_PACK_STEP(tables, "check content/tables/*.json and the texts of the windows, and write the tables "
                           "enciphered into Resources/Jsons") {
    // The game deciphers with the key it was built with; a table enciphered under another key
    // would not load, so both must be the build's table key.
    if (ctx.tableKey != CoreUtils::Utils::AESKey()) {
        ctx.err << "trayfall-pack tables: the table key given differs from the key the game is built with\n";
        return 1;
    }
    fs::path dir = ctx.contentDir / "tables";
    std::vector<Problem> problems;
    auto tables = pack::tables::ReadTables(dir, problems);
    if (problems.empty()) {
        pack::tables::CheckTables(dir, tables, problems);
        pack::tables::CheckVisibleTexts(ctx.contentDir, tables, problems);
    }
    if (!problems.empty()) {
        for (const auto& p : problems)
            ctx.err << p.Text() << "\n";
        ctx.err << "trayfall-pack tables: " << problems.size() << " problem(s) in the tables\n";
        return 1;
    }
    bool ok = WriteTable(ctx, tables.items) && WriteTable(ctx, tables.levels) && WriteTable(ctx, tables.levelBoxes) &&
              WriteTable(ctx, tables.starBoxes) && WriteTable(ctx, tables.collectionBoxes) &&
              WriteTable(ctx, tables.sounds) && WriteTable(ctx, tables.texts);
    return ok ? 0 : 1;
}
