/*
 * Fills a fresh temporary folder with a preference store, a broken file or nothing, runs
 * PrintPrefs on the folder and compares the whole printed text and the return code. The codes told
 * apart are 0 for a listing, 1 for no store and 2 for a file that is not a store. The last two
 * cases also check that reading leaves the folder as it was.
 */
#include "app/PrintPrefs.h"
#include "engine/io/Prefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class PrintPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trayfall-print-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs the string's own writable
        // buffer.
        dir = mkdtemp(pattern.data());
    }
    void TearDown() override {
        std::error_code ec;
        // With an error_code a failed removal does not throw out of the teardown.
        fs::remove_all(dir, ec);
    }
    std::string Print(int expectedCode) {
        std::ostringstream out;
        EXPECT_EQ(PrintPrefs(out, dir.string()), expectedCode);
        return out.str();
    }
    fs::path dir;
};

} // namespace

TEST_F(PrintPrefsTest, ListsEveryKeyWithItsTypeAndValueButNeverTheToken) {
    {
        // The inner block destroys the store before Print reads the file.
        auto store = engine::Prefs::Open(dir / "prefs.db");
        store->SetInt("CurLevel", 12);
        store->SetFloat("offsetXTime", 0.1f);
        store->SetString("FailedCountDic", R"({"keys":[3,5],"values":[1,2]})");
        store->SetString("UserToken", "0123456789abcdef");
        store->SetString("InstallId", "00112233445566778899aabbccddeeff");
        store->SetString("UserId", "");
        // Tab, line break, escape byte, backslash and a byte that is not UTF-8 must each come out
        // escaped, or a value could break the table or colour the terminal.
        store->SetString("odd\tkey", "line\nbreak \x1b[31mred\\ \xff");
    }
    std::string path = (dir / "prefs.db").string();
    // Keys are in byte order, capitals first. The value type starts two spaces after the longest
    // key (14 characters), and an escaped key counts at its escaped length: odd\tkey takes 8, then
    // 8 spaces.
    EXPECT_EQ(Print(0), "trayfall: preference store " + path +
                            " (schema 1, 7 keys)\n"
                            "CurLevel        int    12\n"
                            "FailedCountDic  text   {\"keys\":[3,5],\"values\":[1,2]}\n"
                            "InstallId       text   (hidden: 32 characters)\n"
                            "UserId          text   (empty)\n"
                            "UserToken       text   (hidden: 16 characters)\n"
                            "odd\\tkey        text   line\\nbreak \\x1b[31mred\\\\ \\xff\n"
                            "offsetXTime     float  0.1\n");
}

TEST_F(PrintPrefsTest, SaysWhenThereIsNoSaveAndCreatesNothing) {
    EXPECT_EQ(Print(1), "trayfall: no saved game at " + (dir / "prefs.db").string() + "\n");
    EXPECT_FALSE(fs::exists(dir / "prefs.db"));
}

TEST_F(PrintPrefsTest, ReportsAnUnreadableFileAndLeavesItAlone) {
    std::ofstream(dir / "prefs.db") << "not a store";
    EXPECT_EQ(Print(2), "trayfall: Prefs::OpenForReading(): " + (dir / "prefs.db").string() +
                            " is not a readable preference store: file is not a database\n");
    std::ifstream in(dir / "prefs.db");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "not a store");
    // Exactly one entry means that no journal or other side file was left next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}
