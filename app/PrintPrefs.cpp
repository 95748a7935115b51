#include "app/PrintPrefs.h"

#include "engine/io/DataDir.h"
#include "engine/io/Prefs.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

namespace {

// Keys whose values are credentials: listed, but never shown. The install id is one too: a
// registration that names it gets its account back while the account's token is unused.
const std::set<std::string, std::less<>> secretKeys = {"UserToken", "InstallId"};

// Length in bytes of the UTF-8 sequence that starts at `i`, or 0 if there is none. The lead byte's
// high bits give the length, and each following byte must start with the bits 10. So e2 82 ac
// gives 3, while e2 82 at the end of the text gives 0.
size_t Utf8Length(const std::string& s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2)
            return 0;
    return n;
}

// Text as it stands, with control characters, backslashes and bytes that are not UTF-8 escaped,
// so a stored value cannot play tricks on the terminal.
std::string Printable(const std::string& text) {
    if (text.empty())
        return "(empty)";
    std::string out;
    // The loop header does not advance `i`; each branch moves it past what it has consumed, and a
    // new branch must do so too.
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\t') {
            out += "\\t";
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02x}", c);
            ++i;
        } else if (size_t n = Utf8Length(text, i)) {
            // C1 control characters (U+0080 to U+009F) are escapes to a terminal too.
            if (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0)
                out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
            else
                out.append(text, i, n);
            i += n;
        } else {
            // Only this one byte is escaped, and decoding starts anew at the next, so a stray ff
            // prints as \xff and the text after it stays readable.
            out += fmt::format("\\x{:02x}", c);
            ++i;
        }
    }
    return out;
}

} // namespace

int PrintPrefs(std::ostream& out, const std::string& dataDir) {
    std::filesystem::path dir = engine::DataDir::Resolve(dataDir);
    if (dir.empty()) {
        out << "trayfall: no data folder (no home folder); pass --data-dir DIR\n";
        return 1;
    }
    std::filesystem::path file = dir / engine::PlayerPrefs::FileName;
    // With an error code exists() does not throw; a path that cannot be checked is reported like a
    // missing save.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        out << "trayfall: no saved game at " << file.string() << "\n";
        return 1;
    }
    std::string error;
    std::unique_ptr<engine::Prefs> store = engine::Prefs::OpenForReading(file, &error);
    if (!store) {
        out << "trayfall: " << error << "\n";
        return 2;
    }
    std::vector<engine::PrefsEntry> entries = store->Entries();
    out << "trayfall: preference store " << file.string() << " (schema " << store->StoredSchemaVersion() << ", "
        << entries.size() << (entries.size() == 1 ? " key" : " keys") << ")\n";
    // 3 is the least width of the key column. Keys are measured after escaping, because that is
    // what gets printed: a tab inside a key takes two places, not one.
    size_t width = 3;
    for (const auto& e : entries)
        width = std::max(width, Printable(e.key).size());
    for (const auto& e : entries) {
        std::string type, value;
        switch (e.type) {
        case engine::PrefsType::Int:
            type = "int";
            value = std::to_string(e.intValue);
            break;
        case engine::PrefsType::Float:
            // The value as the game reads it.
            type = "float";
            // Narrowing to float also gives the short form: 0.1f widened to double would print as
            // 0.10000000149011612, but prints as 0.1 here.
            value = fmt::format("{}", static_cast<float>(e.floatValue));
            break;
        case engine::PrefsType::String:
            type = "text";
            // Only a secret that holds something is hidden. An empty one prints as "(empty)",
            // which shows that no token is stored.
            value = secretKeys.count(e.key) && !e.text.empty() ? fmt::format("(hidden: {} characters)", e.text.size())
                                                               : Printable(e.text);
            break;
        }
        out << fmt::format("{:<{}}  {:<5}  {}\n", Printable(e.key), width, type, value);
    }
    return 0;
}
