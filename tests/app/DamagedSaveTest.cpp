// A save that cannot be read stops the game with the file it was moved to, and keeps the account:
// the login token is carried over into the new save when the damaged file still gives it up.
#include "engine/io/Prefs.h"
#include "tests/app/GameRunFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

struct DamagedSaveTest : GameRunTest {
    fs::path Save() const { return dir / engine::PlayerPrefs::FileName; }
    void Sql(const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Save().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

} // namespace

TEST_F(DamagedSaveTest, AnEmptySaveIsMovedAsideAndTheGameStopsSayingWhere) {
    { std::ofstream(Save()).flush(); }
    options.frames = 10;
    std::string text;
    EXPECT_EQ(Run(text), 1) << text;
    EXPECT_THAT(text, ContainsRegex("trayfall: the save .*prefs.db could not be read; it was moved aside to .*prefs"));
    EXPECT_THAT(text, HasSubstr("no login token could be read from it: the next start registers a new account"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("loading: registering"))) << "no account is made behind the player's back";
}

TEST_F(DamagedSaveTest, ADamagedSaveThatStillGivesUpItsTokenKeepsTheAccount) {
    options.seconds = 5; // the attribution (2 s) and the sign-in
    std::string text;
    ASSERT_EQ(Run(text), 0) << text;
    ASSERT_THAT(text, HasSubstr("loading: signed in as user 1"));
    std::string token = engine::Prefs::OpenForReading(Save())->GetString("UserToken");
    ASSERT_EQ(token.size(), 32u);
    Sql("UPDATE meta SET value = 'x' WHERE name = 'schema_version'"); // no longer a store this game opens

    EXPECT_EQ(Run(text), 1) << text;
    EXPECT_THAT(text, ContainsRegex("could not be read; it was moved aside to .*prefs.db.unreadable-"));
    EXPECT_THAT(text, HasSubstr("its login token was carried over into a new save: start again to sign in to the "
                                "same account"));
    EXPECT_EQ(engine::Prefs::OpenForReading(Save())->GetString("UserToken"), token);

    ASSERT_EQ(Run(text), 0) << text;
    EXPECT_THAT(text, HasSubstr("loading: logging in with the stored token"));
    EXPECT_THAT(text, HasSubstr("loading: signed in as user 1")) << "the same account";
}
