/*
 * Drives the preference store through its own calls, through raw SQLite connections and file
 * bytes, and through forked processes that compete for one file. Simple value checks run on an
 * in-memory store, while checks of locking, recovery and durability work in a temporary folder and
 * reopen the file to see what was kept. An open store holds its file against a second Prefs::Open,
 * so a test drops one store, by reset or at the end of a scope, before it expects the next to
 * open. Expected log lines are compared too, which needs a LogCapture alive before the call that
 * logs. The last tests cover the data folder and PlayerPrefs, which keeps one current store for
 * the process.
 */
#include "engine/io/Prefs.h"
#include "engine/core/Clock.h"
#include "engine/io/DataDir.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using engine::Prefs;

namespace {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    // mkdtemp replaces the X's in place with a unique suffix, so the pattern has to be a writable
    // string and not a literal.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "trayfall-prefs-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        // The error_code overload reports a failed removal instead of throwing, which must not
        // happen in a destructor. Stores declared after the TempDir are destroyed before it, so
        // they are closed by now.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Returns the bytes unchanged, zero bytes included. A file that cannot be opened gives an empty
// string, not a failure.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content, or creates the file when it is absent. The stream flushes as it goes
// out of scope, so the bytes are in the file when the call returns.
void WriteAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Follows symbolic links: for a link it gives the mode of the target.
unsigned Mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Keeps the nine permission bits and drops the file type: a regular file with st_mode 0100600
    // gives 0600.
    return st.st_mode & 0777;
}

// Runs SQL on a file through a connection of its own.
void RawSql(const fs::path& file, const std::string& sql) {
    // Callers close their Prefs store first, so this connection does not compete with it for the
    // file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // SQLite sets the message only on failure, hence the null check before it is streamed.
    // sqlite3_free accepts null as well.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// timegm reads the fields as UTC, so the result does not depend on the machine's time zone. Years
// count from 1900 and months from 0: 2024, 3, 5, 6, 7, 8 becomes tm_year 124 and tm_mon 2, and
// gives 1709618828000.
int64_t UtcMs(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    return static_cast<int64_t>(timegm(&t)) * 1000;
}

// The device clock stands still at a known moment while the fixture lives.
class ManualClock {
public:
    // The zero offset makes local time equal UTC, so names stamped with the time come out the same
    // on any machine.
    ManualClock(int64_t ms) {
        engine::Clock::SetManual(ms);
        engine::Clock::SetManualUtcOffsetMinutes(0);
    }
    // The clock is shared by the process; without this, later tests would still see it standing
    // still.
    ~ManualClock() { engine::Clock::UseSystem(); }
};

} // namespace

// ---- the store's operations ----

TEST(PrefsStore, ReadsTheDefaultUntilAValueOfTheSameTypeIsStored) {
    auto store = Prefs::OpenInMemory();
    EXPECT_EQ(store->GetInt("i", 7), 7);
    EXPECT_EQ(store->GetFloat("f", 0.5f), 0.5f);
    EXPECT_EQ(store->GetString("s", "none"), "none");

    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would not be an int expression.
    ASSERT_TRUE(store->SetInt("i", -2147483647 - 1));
    ASSERT_TRUE(store->SetFloat("f", 0.1f));
    ASSERT_TRUE(store->SetString("s", ""));
    EXPECT_EQ(store->GetInt("i", 7), -2147483647 - 1);
    EXPECT_EQ(store->GetFloat("f", 0.5f), 0.1f);  // exactly the float that was written
    EXPECT_EQ(store->GetString("s", "none"), ""); // an empty text is a value, not an absence

    // A key holds one type: reading it as another gives the default; writing replaces the type.
    EXPECT_EQ(store->GetFloat("i", 3.0f), 3.0f);
    EXPECT_EQ(store->GetString("f", "d"), "d");
    EXPECT_EQ(store->GetInt("s", 9), 9);
    ASSERT_TRUE(store->SetString("i", "now text"));
    // The integer stored earlier is gone and not hidden behind the text: the default 1 comes back,
    // not -2147483648.
    EXPECT_EQ(store->GetInt("i", 1), 1);
    EXPECT_EQ(store->GetString("i"), "now text");
}

TEST(PrefsStore, HasKeyDeleteKeyAndDeleteAll) {
    auto store = Prefs::OpenInMemory();
    store->SetInt("a", 1);
    store->SetString("b", "x");
    EXPECT_TRUE(store->HasKey("a"));
    EXPECT_FALSE(store->HasKey("c"));
    EXPECT_TRUE(store->DeleteKey("a"));
    // Deleting an absent key counts as success: the result tells whether the store could do it,
    // not whether the key was there.
    EXPECT_TRUE(store->DeleteKey("never there"));
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_TRUE(store->HasKey("b"));
    EXPECT_TRUE(store->DeleteAll());
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_TRUE(store->Entries().empty());
}

TEST(PrefsStore, KeysAndTextsAreStoredAsDataWhateverTheyHold) {
    auto store = Prefs::OpenInMemory();
    // Pasted into an SQL statement, this key would close the quotes and drop the table. It has to
    // come back as an ordinary key.
    const std::string key = "x'); DROP TABLE prefs; --";
    // The length 9 counts the zero byte in the middle (4 + 1 + 4). Without it the string would end
    // at that byte and hold just "zero".
    const std::string text = std::string("zero\0byte", 9) + " 玩家数据 \"quoted\"";
    store->SetString(key, text);
    store->SetInt("", 5); // even the empty key
    EXPECT_EQ(store->GetString(key), text);
    EXPECT_EQ(store->GetInt(""), 5);
    EXPECT_EQ(store->Entries().size(), 2u);
}

TEST(PrefsStore, NaNIsRefusedAndNothingIsWritten) {
    LogCapture log;
    auto store = Prefs::OpenInMemory();
    store->SetFloat("f", 2.0f);
    // The key already holds 2, so the next read shows that a refused write neither replaces nor
    // removes the old value.
    EXPECT_FALSE(store->SetFloat("f", std::nanf("")));
    EXPECT_EQ(store->GetFloat("f"), 2.0f);
    EXPECT_TRUE(log.HasError("Prefs::SetFloat(): key \"f\" not written: NaN is not a storable value"));
}

TEST(PrefsStore, EntriesListEveryKeyWithItsTypeInKeyOrder) {
    auto store = Prefs::OpenInMemory();
    // Written in the order b, c, a, so an answer in insertion order would fail the checks below.
    store->SetString("b", "text");
    store->SetFloat("c", 0.25f);
    store->SetInt("a", 42);
    std::vector<engine::PrefsEntry> entries = store->Entries();
    // Fatal on a wrong count, because the lines below index the vector.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "a");
    EXPECT_EQ(entries[0].type, engine::PrefsType::Int);
    EXPECT_EQ(entries[0].intValue, 42);
    EXPECT_EQ(entries[1].type, engine::PrefsType::String);
    EXPECT_EQ(entries[1].text, "text");
    EXPECT_EQ(entries[2].type, engine::PrefsType::Float);
    // 0.25 is exact in binary, so the stored float can be compared with a double literal without a
    // tolerance.
    EXPECT_EQ(entries[2].floatValue, 0.25);
}

// ---- the store file ----

TEST(PrefsFile, ValuesSurviveReopeningInAnOwnerOnlyWalFile) {
    TempDir dir;
    fs::path file = dir.Path() / "prefs.db";
    {
        auto store = Prefs::Open(file);
        ASSERT_TRUE(store);
        EXPECT_EQ(Mode(file), 0600u);
        store->SetInt("CurLevel", 12);
        store->SetFloat("moveToResultSpeed", 42.5f);
        store->SetString("UserToken", "secret");
        // Checked while the store is open, because SQLite normally removes the -wal file when the
        // last connection closes.
        EXPECT_EQ(Mode(file.string() + "-wal"), 0600u); // the journal holds the same data
        EXPECT_EQ(store->StoredSchemaVersion(), Prefs::SchemaVersion);
        EXPECT_TRUE(store->MovedAsideTo().empty());
    }
    // The store was closed at the end of the block above, so these bytes come from a file nobody
    // holds.
    std::string header = ReadAll(file).substr(0, 20);
    // The signature is 15 characters and a zero byte, so the expected string needs its explicit
    // length of 16.
    EXPECT_EQ(header.substr(0, 16), std::string("SQLite format 3\0", 16));
    // Byte 18 of an SQLite header is the write format: 1 for a rollback journal, 2 for WAL.
    EXPECT_EQ(header[18], 2) << "the file is in WAL mode";

    auto store = Prefs::Open(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetInt("CurLevel"), 12);
    EXPECT_EQ(store->GetFloat("moveToResultSpeed"), 42.5f);
    EXPECT_EQ(store->GetString("UserToken"), "secret");
    std::string detail;
    EXPECT_TRUE(store->CheckIntegrity(&detail)) << detail;
}

TEST(PrefsFile, AWiderFileModeIsTightened) {
    TempDir dir;
    fs::path file = dir.Path() / "prefs.db";
    // Creates the store and closes it at once, so the mode can be widened before the next open.
    Prefs::Open(file).reset();
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ(Mode(file), 0600u);
}

// One way a store file can be unusable: `make` puts the bad file at the path, and `reason` is the
// bracketed text the log must give for it. The plain function pointer works because the lambdas
// capture nothing.
struct UnreadableCase {
    const char* name;
    void (*make)(const fs::path& file);
    const char* reason;
};

TEST(PrefsFile, AnUnreadableFileIsMovedAsideNeverDeletedAndAFreshStoreStarts) {
    const UnreadableCase cases[] = {
        {"garbage", [](const fs::path& f) { WriteAll(f, std::string(5000, 'x')); }, "(file is not a database)"},
        {"another program's SQLite file",
         [](const fs::path& f) { RawSql(f, "CREATE TABLE scores(name TEXT, points INTEGER)"); },
         "(an SQLite file of another program)"},
        {"a store of a newer version",
         [](const fs::path& f) {
             // Starts from a real store and raises just its version to 2, one above what this
             // build reads, so the version is the sole cause of the refusal.
             Prefs::Open(f).reset();
             RawSql(f, "UPDATE meta SET value = 2 WHERE name = 'schema_version'");
         },
         "(written by a newer version (schema 2, this build reads up to 1))"},
        {"a truncated store",
         [](const fs::path& f) {
             {
                 // The inner scope closes the store before the file is cut.
                 auto store = Prefs::Open(f);
                 // 400 texts of 300 bytes are 120,000 bytes, so the file spans many pages and
                 // halving it removes pages that the rest still refers to.
                 for (int i = 0; i < 400; ++i)
                     store->SetString("k" + std::to_string(i), std::string(300, 'v'));
             }
             fs::resize_file(f, fs::file_size(f) / 2);
         },
         "(database disk image is malformed)"},
        {"a folder in its place", [](const fs::path& f) { fs::create_directory(f); }, "(not a regular file)"},
    };
    // The name of the moved file carries the time, so a fixed clock makes it predictable:
    // 20240305-060708.
    ManualClock clock(UtcMs(2024, 3, 5, 6, 7, 8));
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path file = dir.Path() / "prefs.db";
        c.make(file);
        // Taken after the bad file is made and before the open, to compare with the moved file. A
        // folder has no bytes to read, so it gets an empty text that is not compared later.
        std::string before = fs::is_regular_file(file) ? ReadAll(file) : "";

        LogCapture log;
        std::string error;
        auto store = Prefs::Open(file, &error);
        ASSERT_TRUE(store) << error;
        fs::path aside = dir.Path() / "prefs.db.unreadable-20240305-060708";
        EXPECT_EQ(store->MovedAsideTo(), aside);
        ASSERT_TRUE(fs::exists(aside));
        if (fs::is_regular_file(aside)) {
            // The comparison sits inside EXPECT_TRUE, so a failure prints the message and not
            // thousands of bytes of both files.
            EXPECT_TRUE(ReadAll(aside) == before) << "moved whole, not changed";
        }
        // One incident gives one error line. It is fatal because the next check reads the first
        // element.
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(
            log.errors[0].find("Prefs::Open(): " + file.string() + " is not a readable preference store " + c.reason),
            std::string::npos)
            << log.errors[0];
        EXPECT_TRUE(log.HasError("; moved it to " + aside.string() + " and started a fresh store"));

        EXPECT_TRUE(store->Entries().empty());
        EXPECT_TRUE(store->SetInt("CurLevel", 3));
        // The store has to be closed here: while it is open, the next Prefs::Open of this file
        // would be refused.
        store.reset();
        auto again = Prefs::Open(file);
        EXPECT_EQ(again->GetInt("CurLevel"), 3);
        // Recovery happens once: the reopened file is the fresh store, so nothing is moved a
        // second time.
        EXPECT_TRUE(again->MovedAsideTo().empty());
    }
}

TEST(PrefsFile, ASecondUnreadableFileInTheSameSecondGetsItsOwnName) {
    ManualClock clock(UtcMs(2024, 3, 5, 6, 7, 8));
    TempDir dir;
    fs::path file = dir.Path() / "prefs.db";
    LogCapture log;
    WriteAll(file, "first");
    // This open moves "first" aside and leaves a fresh store, which the next line overwrites with
    // "second". The clock has not advanced, so the next open arrives at the same stamp and has to
    // add "-2" or the first file would be lost.
    Prefs::Open(file).reset();
    WriteAll(file, "second");
    auto store = Prefs::Open(file);
    EXPECT_EQ(ReadAll(dir.Path() / "prefs.db.unreadable-20240305-060708"), "first");
    EXPECT_EQ(ReadAll(dir.Path() / "prefs.db.unreadable-20240305-060708-2"), "second");
    EXPECT_TRUE(store->Entries().empty());
}

TEST(PrefsFile, AFileThatCannotBeOpenedNowIsLeftAlone) {
    TempDir dir;
    // No folder: nothing is created.
    std::string error;
    // The lock file comes before the store file, so a missing folder shows up as a failure to
    // create the lock.
    EXPECT_FALSE(Prefs::Open(dir.Path() / "missing" / "prefs.db", &error));
    EXPECT_EQ(error, "Prefs::Open(): " + (dir.Path() / "missing" / "prefs.db").string() +
                         ": cannot create the lock file " + (dir.Path() / "missing" / "prefs.db.lock").string() +
                         ": No such file or directory");

    // Locked by another process: the file may be fine, so it is neither moved nor changed.
    fs::path file = dir.Path() / "prefs.db";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // The exclusive transaction stays open, so the connection keeps its lock until it is closed
    // below. It does not use the lock file of Prefs, which is why the expected error comes from
    // SQLite and not from the check for a second game.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; CREATE TABLE t(x); BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    LogCapture log;
    EXPECT_FALSE(Prefs::Open(file, &error, engine::PrefsOptions{50}));
    EXPECT_EQ(error, "Prefs::Open(): " + file.string() + ": database is locked");
    EXPECT_TRUE(log.errors.empty());
    sqlite3_close(other);
    // Looks for the word in any name instead of one exact path, because the clock is not fixed
    // here and the stamp is unknown.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos) << "nothing moved aside";
    EXPECT_TRUE(fs::exists(file));
}

TEST(PrefsFile, ReadingForInspectionNeverCreatesMovesOrWrites) {
    TempDir dir;
    fs::path file = dir.Path() / "prefs.db";
    std::string error;
    EXPECT_FALSE(Prefs::OpenForReading(file, &error));
    EXPECT_EQ(error, "Prefs::OpenForReading(): " + file.string() + ": no such store file");
    EXPECT_FALSE(fs::exists(file));

    WriteAll(file, std::string(4096, 'x'));
    // The same bytes would make Prefs::Open move the file and start afresh. Opened for reading,
    // they give an error and stay where they are.
    EXPECT_FALSE(Prefs::OpenForReading(file, &error));
    EXPECT_EQ(error, "Prefs::OpenForReading(): " + file.string() +
                         " is not a readable preference store: file is not a database");
    EXPECT_EQ(ReadAll(file), std::string(4096, 'x'));

    fs::remove(file);
    // The temporary store closes at the end of this statement, so the value is in the file before
    // the reader opens it.
    Prefs::Open(file)->SetInt("a", 1);
    LogCapture log;
    auto reader = Prefs::OpenForReading(file);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->IsReadOnly());
    EXPECT_EQ(reader->GetInt("a"), 1);
    EXPECT_FALSE(reader->SetInt("a", 2));
    EXPECT_TRUE(log.HasError("Prefs::SetInt(): key \"a\" not written: the store is open for reading only"));
    // Opens for writing while the reader is still alive, so a reader does not block a game. The
    // value is still 1, not the refused 2.
    EXPECT_EQ(Prefs::Open(file)->GetInt("a"), 1);
}

TEST(PrefsFile, ASecondGameOnTheSameSaveIsRefusedAndNothingIsMoved) {
    TempDir dir;
    fs::path file = dir.Path() / "prefs.db";
    auto first = Prefs::Open(file);
    ASSERT_TRUE(first);
    first->SetInt("CurLevel", 4);
    std::string error;
    LogCapture log;
    // Both stores belong to this one process, so the refusal does not depend on the second game
    // being another process.
    EXPECT_FALSE(Prefs::Open(file, &error));
    EXPECT_EQ(error, "Prefs::Open(): " + file.string() + ": another Trayfall is using this save");
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(first->GetInt("CurLevel"), 4);
    EXPECT_TRUE(first->SetInt("CurLevel", 5)) << "the first game keeps its save";
    // Reading for inspection takes no lock.
    EXPECT_EQ(Prefs::OpenForReading(file)->GetInt("CurLevel"), 5);
    // Closing the first store gives up the save; the open that was refused above now succeeds.
    first.reset();
    auto second = Prefs::Open(file, &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(second->GetInt("CurLevel"), 5);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos) << entry.path();
}

// Games started at the same moment on a new save folder: one of them makes the store, the others
// are told the save is in use; no file is ever taken for another program's and moved aside.
TEST(PrefsFile, FirstStartsAtTheSameMomentNeverMoveTheSaveAside) {
    constexpr int Rounds = 30, Games = 8;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        fs::path file = dir.Path() / "prefs.db";
        // The pipe is a starting gate: each child waits in read, and nothing is ever written, so
        // the wait ends when the last write end is closed.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> games;
        for (int g = 0; g < Games; ++g) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The child's own copy of the write end would keep the pipe open and its read
                // below would never return.
                close(go[1]);
                char c;
                // Zero means end of file, which is the start signal; a byte or an error ends the
                // child with 9.
                if (read(go[0], &c, 1) != 0)
                    _exit(9);
                engine::Log::SetConsoleEnabled(false);
                std::string error;
                auto store = Prefs::Open(file, &error);
                if (!store)
                    _exit(error.find("another Trayfall is using this save") != std::string::npos ? 1 : 2);
                if (!store->MovedAsideTo().empty())
                    _exit(3);
                // _exit runs no destructors, so a child does not remove the folder the other games
                // still use. The system releases its hold on the save when the process ends.
                _exit(store->SetInt("game" + std::to_string(g), g) ? 0 : 4);
            }
            games.push_back(pid);
        }
        close(go[0]);
        // Closes the last write end once all children exist, so their reads return together.
        close(go[1]); // every game starts now
        int opened = 0;
        for (pid_t pid : games) {
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            // 0 (opened and wrote) and 1 (told that the save is in use) are both right outcomes,
            // and which child gets which depends on timing.
            EXPECT_LE(WEXITSTATUS(status), 1) << "2: another error, 3: moved aside, 4: a write refused";
            opened += WEXITSTATUS(status) == 0;
        }
        // More than one game may succeed, because one that ends early frees the save for a later
        // one.
        EXPECT_GE(opened, 1);
        auto store = Prefs::Open(file);
        ASSERT_TRUE(store);
        // Each game writes a key with its own number, so entries can be counted: if games 2 and 5
        // ran in turn, the store holds game2 and game5, and `opened` is 2.
        EXPECT_EQ(static_cast<int>(store->Entries().size()), opened) << "every game that ran kept its value";
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos) << entry.path();
    }
}

namespace {
// Runs `open` where the save cannot be written: as the owner of a 0400 file, or, for root (who may
// write anything), in a child that has given up root for the "nobody" account. The result is the
// error text of the failed open ("opened" when it did not fail).
std::string OpenAsSomeoneWhoCannotWrite(const fs::path& dir, const fs::path& file) {
    if (::geteuid() != 0) {
        ::chmod(file.c_str(), 0400);
        std::string error;
        return Prefs::Open(file, &error) ? "opened" : error;
    }
    // The lock file stays usable by the child; the store itself only readable.
    ::chmod(dir.c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    // The lock file is made in advance and opened to everyone, because the child may not create
    // files in this folder. Without it the open would fail at the lock and never reach the store
    // file.
    WriteAll(file.string() + ".lock", "");
    ::chmod((file.string() + ".lock").c_str(), 0666);
    // The child cannot return a string to its parent, so the error text travels through this pipe.
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        std::string error = "cannot give up root";
        // The group goes first: once the user is changed, the process no longer has the right to
        // change its group.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            engine::Log::SetConsoleEnabled(false);
            // Until here the text says that root could not be given up, so a failure of that step
            // is not mistaken for an answer from Prefs::Open.
            error.clear();
            if (Prefs::Open(file, &error))
                error = "opened";
        }
        (void)!write(out[1], error.data(), error.size());
        _exit(0);
    }
    // The parent must drop its copy of the write end, or the loop below would never see the end of
    // the pipe.
    close(out[1]);
    std::string result;
    char chunk[512];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        result.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    // Waits after the pipe is drained, so the child cannot be stuck on a full pipe, and no ended
    // process is left behind.
    waitpid(pid, nullptr, 0);
    return result;
}
} // namespace

TEST(PrefsFile, ASaveThatCannotBeWrittenIsNotOpened) {
    TempDir dir;
    fs::path file = dir.Path() / "prefs.db";
    Prefs::Open(file)->SetInt("CurLevel", 6);
    std::string before = ReadAll(file);
    EXPECT_EQ(OpenAsSomeoneWhoCannotWrite(dir.Path(), file),
              "Prefs::Open(): " + file.string() + ": the file cannot be written (read-only)");
    // The refused open changed no byte of the save; with the mode restored, the value 6 is read
    // back.
    EXPECT_EQ(ReadAll(file), before);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(Prefs::Open(file)->GetInt("CurLevel"), 6);
}

TEST(PrefsFile, TheModeIsTightenedOnTheFileNeverThroughALink) {
    TempDir dir;
    fs::path target = dir.Path() / "elsewhere.db";
    Prefs::Open(target).reset();
    ::chmod(target.c_str(), 0644);
    fs::path link = dir.Path() / "prefs.db";
    fs::create_symlink(target, link);
    LogCapture log;
    auto store = Prefs::Open(link);
    ASSERT_TRUE(store);
    // The same 0644 on a plain file is tightened to 0600 by an open; reached through a link, it
    // stays.
    EXPECT_EQ(Mode(target), 0644u) << "the link's target is not ours to change";
    EXPECT_TRUE(
        log.HasInfo("Prefs::Open(): " + link.string() + " is a symbolic link; its target's mode is left as it is"));
}

// 4294967297 is 2^32 + 1: cut to 32 bits it would become 1, the version this build reads, and the
// file would be accepted. The text, the fraction and the zero are likewise named in the error
// instead of being converted to some number.
TEST(PrefsFile, ASchemaVersionThatIsNoSmallWholeNumberIsNotCut) {
    struct Case {
        const char* name;
        const char* value;
        const char* reason;
    } cases[] = {
        {"beyond 32 bits", "4294967297", "(written by a newer version (schema 4294967297, this build reads up to 1))"},
        {"text", "'one'", "(invalid schema version one)"},
        {"a fraction", "1.5", "(invalid schema version 1.5)"},
        {"zero", "0", "(invalid schema version 0)"},
    };
    ManualClock clock(UtcMs(2024, 3, 5, 6, 7, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path file = dir.Path() / "prefs.db";
        Prefs::Open(file)->SetInt("CurLevel", 3);
        // The value goes into the statement as it stands, so the text case brings its own SQL
        // quotes and 1.5 arrives as a number.
        RawSql(file, std::string("UPDATE meta SET value = ") + c.value + " WHERE name = 'schema_version'");
        LogCapture log;
        auto store = Prefs::Open(file);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->MovedAsideTo().empty());
        EXPECT_TRUE(log.HasError(std::string(" is not a readable preference store ") + c.reason))
            << (log.errors.empty() ? "" : log.errors[0]);
    }
}

TEST(PrefsStore, AFullStoreRefusesTheWriteNamesWhyAndKeepsTheOldValue) {
    TempDir dir;
    fs::path file = dir.Path() / "prefs.db";
    // The store is created without a size limit and closed; the limit applies from the reopening
    // in the next line.
    Prefs::Open(file)->SetString("Big", "first");
    auto store = Prefs::Open(file, nullptr, engine::PrefsOptions{2000, 4});
    ASSERT_TRUE(store);
    LogCapture log;
    bool refused = false;
    // Tries 1000, 2000, 3000 bytes and so on until a write is refused. The last accepted text is
    // then the old value that must survive; the bound of 100 ends the loop if nothing is refused.
    for (int i = 0; i < 100 && !refused; ++i)
        refused = !store->SetString("Big", std::string(static_cast<size_t>(1000 * (i + 1)), 'x'));
    ASSERT_TRUE(refused);
    EXPECT_EQ(store->LastError(), "database or disk is full");
    EXPECT_TRUE(log.HasError("Prefs::SetString(): key \"Big\" not written: database or disk is full"));
    // The bound is 16,384 bytes, so the text still stored must be shorter than that.
    EXPECT_LT(store->GetString("Big").size(), 4 * 4096u) << "the refused value is not half-stored";
    std::string detail;
    EXPECT_TRUE(store->CheckIntegrity(&detail)) << detail;
}

// The store that holds the save answers reads from memory, yet every write is in the file when it
// returns: a reader of the file sees each write at once, a refused write leaves the old value in
// both, and the values are the file's again after a reopen.
TEST(PrefsFile, ReadsComeFromMemoryAndEveryWriteIsInTheFileAtOnce) {
    TempDir dir;
    fs::path file = dir.Path() / "prefs.db";
    auto store = Prefs::Open(file, nullptr, engine::PrefsOptions{2000, 4});
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetInt("Level", 7), 7) << "an absent key, read twice, is the default both times";
    // A different default on the second read shows that the store may remember the absence but not
    // the default: 8 comes back, not the earlier 7.
    EXPECT_EQ(store->GetInt("Level", 8), 8);
    // A second view of the same file with a connection of its own: what it returns must have
    // reached the file, not just the memory of `store`.
    auto reader = Prefs::OpenForReading(file);
    ASSERT_TRUE(reader);
    // One change and the check that proves it. The check takes any store, so the same one runs on
    // the writer and on the reader.
    struct Write {
        const char* name;
        std::function<bool(Prefs&)> write;
        std::function<void(const Prefs&)> expect;
    };
    // The order matters, as each step starts from what the earlier ones left: the text replaces
    // the 3 under "Level", the deletion removes that text, and "Speed" is still there for the last
    // step to delete.
    const std::vector<Write> writes = {
        {"an int", [](Prefs& p) { return p.SetInt("Level", 3); },
         [](const Prefs& p) { EXPECT_EQ(p.GetInt("Level"), 3); }},
        {"another type under the key", [](Prefs& p) { return p.SetString("Level", "x"); },
         [](const Prefs& p) {
             // The default -1 tells a replaced integer from one that is still remembered as 3.
             EXPECT_EQ(p.GetInt("Level", -1), -1);
             EXPECT_EQ(p.GetString("Level"), "x");
         }},
        {"a float", [](Prefs& p) { return p.SetFloat("Speed", 0.25f); },
         [](const Prefs& p) { EXPECT_EQ(p.GetFloat("Speed"), 0.25f); }},
        {"a deletion", [](Prefs& p) { return p.DeleteKey("Level"); },
         [](const Prefs& p) { EXPECT_FALSE(p.HasKey("Level")); }},
        {"everything deleted", [](Prefs& p) { return p.DeleteAll(); },
         [](const Prefs& p) { EXPECT_FALSE(p.HasKey("Speed")); }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        ASSERT_TRUE(w.write(*store));
        w.expect(*store);
        // Runs right after the write, with `store` still open, so a value held back until closing
        // would fail here.
        w.expect(*reader);
    }
    ASSERT_TRUE(store->SetString("Big", "small"));
    LogCapture log;
    bool refused = false;
    for (int i = 0; i < 100 && !refused; ++i)
        refused = !store->SetString("Big", std::string(static_cast<size_t>(1000 * (i + 1)), 'x'));
    ASSERT_TRUE(refused);
    // Sizes are enough to compare, because each attempt has a different length.
    EXPECT_EQ(store->GetString("Big").size(), reader->GetString("Big").size()) << "the refused value is in neither";
    store.reset();
    // The reopened store has no earlier reads to answer from, so this value comes from the file.
    EXPECT_EQ(Prefs::Open(file)->GetString("Big").size(), reader->GetString("Big").size());
}

TEST(PrefsStore, LookupGivesTheStoredTypeAndValue) {
    auto store = Prefs::OpenInMemory();
    store->SetInt("i", -3);
    store->SetFloat("f", 0.5f);
    store->SetString("s", "text");
    // An absent key gives an empty result. Unlike a Get with a default, this tells a missing value
    // from a stored one that equals the default.
    EXPECT_FALSE(store->Lookup("absent"));
    auto i = store->Lookup("i");
    ASSERT_TRUE(i);
    EXPECT_EQ(i->type, engine::PrefsType::Int);
    EXPECT_EQ(i->intValue, -3);
    EXPECT_EQ(store->Lookup("f")->type, engine::PrefsType::Float);
    EXPECT_EQ(store->Lookup("f")->floatValue, 0.5);
    EXPECT_EQ(store->Lookup("s")->type, engine::PrefsType::String);
    EXPECT_EQ(store->Lookup("s")->text, "text");
}

// ---- the data folder ----

namespace {
// Sets (or, with nullptr, unsets) an environment variable while it lives.
class EnvVar {
public:
    // Keeps the name as a pointer, so the text must outlive the object; the callers pass literals.
    EnvVar(const char* name, const char* value) : name_(name) {
        // The old value is copied, because the pointer from getenv may no longer be valid once
        // setenv has run.
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was unset is unset again and not left as an empty one; the optional keeps
    // the two apart.
    ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};
} // namespace

TEST(DataDir, ResolvesTheOptionThenXdgDataHomeThenTheHomeFolder) {
    // A given option is used as it is, even when relative, and gets no subfolder. An absolute
    // XDG_DATA_HOME gets "trayfall" added: /x/data gives /x/data/trayfall. If it is relative,
    // empty or unset, the home folder decides.
    struct Case {
        const char* option;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/save", "/x", "/home/p", "/srv/save"},
        {"relative/save", "/x", "/home/p", "relative/save"},
        {"", "/x/data", "/home/p", "/x/data/trayfall"},
        {"", "not/absolute", "/home/p", "/home/p/.local/share/trayfall"}, // relative values are ignored
        {"", "", "/home/p", "/home/p/.local/share/trayfall"},
        {"", nullptr, "/home/p", "/home/p/.local/share/trayfall"},
    };
    for (const Case& c : cases) {
        // Both variables are set for one round and restored at its end, so no case sees the values
        // of the one before. A null value unsets the variable, which is a different case from the
        // empty one.
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_EQ(engine::DataDir::Resolve(c.option), fs::path(c.expected)) << c.option << " " << (c.xdg ? c.xdg : "-");
    }
}

TEST(DataDir, CreatesMissingFoldersForTheOwnerOnly) {
    TempDir dir;
    fs::path target = dir.Path() / "share" / "trayfall";
    std::string error;
    ASSERT_TRUE(engine::DataDir::Create(target, &error)) << error;
    // The folder created on the way gets the owner-only mode too, not just the last one.
    EXPECT_EQ(Mode(dir.Path() / "share"), 0700u);
    EXPECT_EQ(Mode(target), 0700u);
    EXPECT_TRUE(engine::DataDir::Create(target)); // already there

    WriteAll(dir.Path() / "plain", "");
    EXPECT_FALSE(engine::DataDir::Create(dir.Path() / "plain" / "trayfall", &error));
    // The error names the part of the path that is in the way, not the whole requested folder.
    EXPECT_EQ(error, "DataDir::Create(): " + (dir.Path() / "plain").string() + " exists and is not a folder");
}

// ---- the game's current store ----

TEST(PlayerPrefs, OpensTheStoreFileInTheDataFolder) {
    TempDir dir;
    // Neither "user" nor "trayfall" exists yet, so the open has to create both before the store
    // file.
    fs::path data = dir.Path() / "user" / "trayfall";
    ASSERT_TRUE(engine::PlayerPrefs::Open(data));
    EXPECT_EQ(engine::PlayerPrefs::Store().File(), data / "prefs.db");
    engine::PlayerPrefs::SetInt("IsMusicOn", 0);
    engine::PlayerPrefs::Close();
    EXPECT_FALSE(engine::PlayerPrefs::IsOpen());

    ASSERT_TRUE(engine::PlayerPrefs::Open(data));
    // The default is 1 and the stored value 0, so a lost write would show.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("IsMusicOn", 1), 0);
    EXPECT_EQ(Mode(data), 0700u);
    EXPECT_EQ(Mode(data / "prefs.db"), 0600u);
    engine::PlayerPrefs::Close();
}

TEST(PlayerPrefs, AStoreThatCannotBeOpenedIsReportedAndLeavesNoneOpen) {
    TempDir dir;
    WriteAll(dir.Path() / "plain", "");
    LogCapture log;
    std::string error;
    EXPECT_FALSE(engine::PlayerPrefs::Open(dir.Path() / "plain" / "trayfall", &error));
    EXPECT_EQ(error, "DataDir::Create(): " + (dir.Path() / "plain").string() + " exists and is not a folder");
    EXPECT_FALSE(engine::PlayerPrefs::IsOpen()) << "no store in memory in its place";

    fs::path file = dir.Path() / "prefs.db";
    auto first = Prefs::Open(file);
    // `first` still holds the save, so the refusal by Prefs has to come through PlayerPrefs with
    // its text unchanged.
    EXPECT_FALSE(engine::PlayerPrefs::OpenFile(file, &error));
    EXPECT_EQ(error, "Prefs::Open(): " + file.string() + ": another Trayfall is using this save");
    EXPECT_FALSE(engine::PlayerPrefs::IsOpen());

    // Only a run that never opened a store (a unit test) falls back to memory, and says so.
    engine::PlayerPrefs::SetString("UserId", "42");
    EXPECT_EQ(engine::PlayerPrefs::GetString("UserId"), "42");
    EXPECT_TRUE(engine::PlayerPrefs::Store().File().empty());
    EXPECT_TRUE(log.HasInfo("PlayerPrefs::Store(): no store was opened; this run keeps its values in memory only"));
    // Drops the store in memory, so that it is not still the current one when another test runs.
    engine::PlayerPrefs::Close();
}

TEST(PrefsStore, ATransactionKeepsAllItsWritesOrNone) {
    TempDir dir;
    fs::path file = dir.Path() / "prefs.db";
    {
        // The scope ends before the fork below, so the store is closed, the child can open the
        // file, and no SQLite connection is carried into it.
        LogCapture log;
        auto store = Prefs::Open(file);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->Transaction([&] {
            store->SetInt("coins", 150);
            store->SetInt("chest", 2);
            EXPECT_EQ(store->GetInt("coins"), 150) << "its reads see its writes";
        }));
        // The callback ignores the results of its writes, yet the refused NaN alone makes the
        // whole transaction fail: the 999 was accepted and is still taken back.
        EXPECT_FALSE(store->Transaction([&] {
            store->SetInt("coins", 999);
            store->SetFloat("chest", std::nanf("")); // refused
        }));
        EXPECT_TRUE(
            log.HasError("Prefs::Transaction(): a write was refused; none of the transaction's writes is kept"));
        // The exception reaches the caller, and the coins written before it are undone as well:
        // the checks below still find 150 and 2.
        EXPECT_THROW(store->Transaction([&] {
            store->SetInt("coins", 999);
            throw std::runtime_error("a programming error");
        }),
                     std::runtime_error);
        EXPECT_EQ(store->GetInt("coins"), 150);
        EXPECT_EQ(store->GetInt("chest"), 2);
    }
    // A process that ends inside the transaction leaves the store as it was.
    pid_t child = fork();
    if (child == 0) {
        auto store = Prefs::Open(file);
        if (!store)
            _exit(3);
        store->Transaction([&] {
            store->SetInt("coins", 777);
            // Ends the process after the write and before the transaction can finish. Exit code 0
            // proves that this point was reached; 3 means the store did not open, and 4 that the
            // transaction returned.
            _exit(0);
        });
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto store = Prefs::Open(file);
    ASSERT_TRUE(store);
    // The 777 was never committed, so the next open finds the 150 from the first transaction.
    EXPECT_EQ(store->GetInt("coins"), 150);
}
