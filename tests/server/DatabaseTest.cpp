// The storage back-ends on real databases (a SQLite file, the throwaway PostgreSQL cluster): what a
// failure says of the COMMIT, SQLite's group commits and reader connections, and balances that
// follow a bulk grant.
#include "server/lib/Database.h"
#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <atomic>
#include <thread>

namespace fs = std::filesystem;
using server::AsInt;
using server::Database;
using server::DbConnection;
using server::DbError;

namespace {

// Runs transactions on real databases and then reads the tables back, to see what landed and what
// a failure reported. The parameterised fixture opens a database for each test and seeds one
// account, which the ledger rows refer to; the two tests outside it open their own, for behaviour
// that belongs to one back-end. What a transaction left is checked from a later one, so the checks
// see committed work. A SQLite database lies in the folder made here, so a test closes the
// Database first and removes the folder afterwards.
fs::path TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "trayfall-db-XXXXXX").string();
    // mkdtemp replaces the six X in the buffer itself, so the pattern has to be a writable string,
    // and that same string is the folder's real path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

class DatabaseTest : public ::testing::TestWithParam<std::string> {
public:
    bool Postgres() const { return GetParam() == "postgresql"; }

protected:
    void SetUp() override {
        folder_ = TempFolder();
        std::string error;
        db = Database::Open(servertest::NewDatabaseAddress(GetParam(), folder_), &error, 4);
        ASSERT_TRUE(db) << error;
        // The ledger needs an existing account to refer to: a case below books for account 999,
        // which does not exist, and breaks a constraint with it.
        db->Transaction([](DbConnection& c) {
            c.Exec("INSERT INTO accounts (token_hash, country, utc_offset_min, install_type, mode, version, created_ms,"
                   " level, regen_from_ms, day, videos_used, spins_used, spins_claimed, gcount, login_day, dayth, days,"
                   " lv_id, lv_this, lv_type, lv_amount, lv_multiple, lv_next, sp_id, sp_this, sp_type, sp_amount,"
                   " sp_multiple, sp_index) VALUES ('t', 'US', 0, 1, 0, '1', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,"
                   " 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0)");
        });
        // The database assigns the id, so it is read back. With one account in the table, the
        // highest id is that account's.
        account = Count("SELECT MAX(id) FROM accounts");
    }
    void TearDown() override {
        // The database is closed before its folder goes. The error_code form of remove_all does
        // not throw on a file system error, so a failed clean-up does not fail the test.
        db.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    int64_t Count(const std::string& sql) {
        int64_t n = 0;
        // The body assigns n and does not add to it, so running it a second time would give the
        // same result.
        db->Transaction([&](DbConnection& c) { n = AsInt(c.Query(sql).at(0).at(0)); });
        return n;
    }
    // Books inside the caller's transaction, so several grants commit or roll back together. A
    // negative amount takes coins away.
    void Grant(DbConnection& c, int64_t amount, const char* reason) {
        c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, at_ms) VALUES (?, 'coins', ?, ?, 0)",
               {account, amount, std::string(reason)});
    }
    std::unique_ptr<Database> db;
    int64_t account = 0;

private:
    fs::path folder_;
};

std::string BackendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

} // namespace

TEST_P(DatabaseTest, AFailureSaysWhetherItCameAtTheCommit) {
    struct Case {
        const char* name;
        std::function<void(DatabaseTest&, DbConnection&)> body;
        // True just for the last case, where COMMIT itself raises the error. A statement that
        // failed earlier is known not to have been committed.
        bool commitUnknown;
        // Written in lower case, because the error text is lowered before the search.
        const char* message; // part of the error text
    };
    const std::vector<Case> cases = {
        {"a statement that fails", [](DatabaseTest&, DbConnection& c) { c.Query("SELECT * FROM no_such_table"); },
         false, "no_such_table"},
        {"a write that fails, seen at the next query",
         [](DatabaseTest&, DbConnection& c) {
             // 'gems' breaks a CHECK constraint. The query after it gives the failed write a place
             // to surface before the commit.
             c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, at_ms) VALUES (1, 'gems', 1, 'x', 0)");
             c.Query("SELECT 1");
         },
         false, "check"},
        {"a write that fails, seen at the commit",
         [](DatabaseTest&, DbConnection& c) {
             // The same bad row with nothing after it, so the error surfaces as the transaction
             // ends. The flag still has to be false: the INSERT failed, not the COMMIT.
             c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, at_ms) VALUES (1, 'gems', 1, 'x', 0)");
         },
         false, "check"},
        {"a constraint checked at the commit",
         [](DatabaseTest& t, DbConnection& c) {
             if (t.Postgres()) {
                 // A deferred UNIQUE constraint is checked at COMMIT, so both rows with id 1 are
                 // accepted until then.
                 c.Exec("CREATE TEMP TABLE once (id INTEGER UNIQUE DEFERRABLE INITIALLY DEFERRED)");
                 c.Exec("INSERT INTO once VALUES (1), (1)");
             } else {
                 // Puts off SQLite's foreign key checks until the COMMIT of this transaction; the
                 // missing account 999 is noticed there.
                 c.Exec("PRAGMA defer_foreign_keys = ON");
                 c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, at_ms) VALUES (999, 'coins', 1, 'x', 0)");
             }
         },
         true, "constraint"},
    };
    for (const Case& c : cases) {
        try {
            db->Transaction([&](DbConnection& conn) { c.body(*this, conn); });
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.commitUnknown, c.commitUnknown) << c.name << ": " << e.what();
            std::string what = e.what();
            // The back-ends differ in case: SQLite writes "CHECK constraint failed", PostgreSQL
            // "violates check constraint".
            std::transform(what.begin(), what.end(), what.begin(), ::tolower);
            EXPECT_NE(what.find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        // Nothing of it landed, and the connection serves the next transaction.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ledger"), 0) << c.name;
    }
}

TEST_P(DatabaseTest, ABulkGrantMovesEveryBalanceOnce) {
    constexpr int64_t rows = 16000;
    db->Transaction([&](DbConnection& c) {
        // Both texts take the same two parameters. SQLite's uses the row count before the account,
        // so it numbers its placeholders; PostgreSQL's uses them in the order given.
        c.Exec(Postgres() ? "INSERT INTO ledger (account_id, kind, amount, reason, at_ms)"
                            " SELECT ?, 'coins', 2, 'grant', 0 FROM generate_series(1, ?)"
                          : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2)"
                            " INSERT INTO ledger (account_id, kind, amount, reason, at_ms)"
                            " SELECT ?1, 'coins', 2, 'grant', 0 FROM n",
               {account, rows});
        Grant(c, 5, "single");
        Grant(c, -3, "single");
    });
    // 16000 rows of 2 coins make 32000, and the single grants of 5 and -3 add 2, so 32002 coins in
    // 16002 rows.
    EXPECT_EQ(Count("SELECT amount FROM balances WHERE kind = 'coins'"), 2 * rows + 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ledger"), rows + 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseTest, ::testing::ValuesIn(servertest::Backends()), BackendName);

// SQLite runs one write at a time: the writes that wait meanwhile go into one commit together,
// and one of them failing leaves the others.
TEST(SqliteDatabaseTest, WritesThatWaitShareACommitAndFailAlone) {
    fs::path folder = TempFolder();
    auto db = Database::Open((folder / "group.db").string(), nullptr, 4);
    ASSERT_TRUE(db);
    db->Transaction([](DbConnection& c) { c.Exec("CREATE TABLE t (v INTEGER NOT NULL)"); });

    std::mutex m;
    std::condition_variable cv;
    bool release = false, holding = false;
    std::thread first([&] {
        db->Transaction([&](DbConnection& c) {
            // Inserted before the wait, so there is an uncommitted row that the reader must not
            // see.
            c.Exec("INSERT INTO t VALUES (0)");
            std::unique_lock lock(m);
            holding = true;
            cv.notify_all();
            // The wait gives up the mutex while it sleeps; the test's own thread needs it to read
            // `holding` and to set `release`.
            cv.wait(lock, [&] { return release; });
        });
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return holding; });
    }
    // While the writer is held: a read is not held up, and writes queue behind it.
    auto read = std::async(std::launch::async, [&] {
        Database::ReadMostly reads;
        // Starts at -1 so that a body that did not run cannot pass for a count of 0.
        int64_t n = -1;
        db->Transaction([&](DbConnection& c) { n = AsInt(c.Query("SELECT COUNT(*) FROM t").at(0).at(0)); });
        return n;
    });
    // `release` is set further down, so a read that had to wait for the writer would hang here.
    EXPECT_EQ(read.get(), 0) << "the reader sees the last commit, not the write under way";
    std::vector<std::future<std::string>> writes;
    for (int i = 1; i <= 8; ++i) {
        writes.push_back(std::async(std::launch::async, [&db, i]() -> std::string {
            try {
                db->Transaction([i](DbConnection& c) {
                    c.Exec("INSERT INTO t VALUES (?)", {int64_t{i}});
                    // Write 4 has a valid row in hand by now; that row has to vanish along with
                    // the failing one.
                    if (i == 4) c.Exec("INSERT INTO t VALUES (NULL)"); // fails: NOT NULL
                });
                return "ok";
            } catch (const DbError& e) {
                return e.commitUnknown ? "unknown" : "failed";
            }
        }));
    }
    // Gives the eight writes time to queue behind the held one. The results checked below do not
    // depend on how many made it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    first.join();
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(writes[i - 1].get(), i == 4 ? "failed" : "ok") << "write " << i;
    int64_t rows = 0, sum = 0;
    db->Transaction([&](DbConnection& c) {
        auto r = c.Query("SELECT COUNT(*), SUM(v) FROM t").at(0);
        rows = AsInt(r.at(0));
        sum = AsInt(r.at(1));
    });
    // The first writer's 0 and seven of the eight writes; the values add up to 36 - 4 = 32.
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(sum, 1 + 2 + 3 + 5 + 6 + 7 + 8) << "write 4 left nothing behind";

    // A transaction expected to read that writes after all is run again on the writer.
    {
        Database::ReadMostly reads;
        // The body runs twice here, so an insert kept from the first attempt would show as a
        // second row of 100.
        db->Transaction([](DbConnection& c) {
            c.Query("SELECT COUNT(*) FROM t");
            c.Exec("INSERT INTO t VALUES (100)");
        });
    }
    db->Transaction([&](DbConnection& c) { rows = AsInt(c.Query("SELECT COUNT(*) FROM t WHERE v = 100").at(0).at(0)); });
    EXPECT_EQ(rows, 1);
    db.reset();
    fs::remove_all(folder);
}

// Behind pgbouncer in transaction mode a client's transactions run on whichever server connection
// is free, so nothing may be kept in a session: with `pooler` every statement goes unnamed.
TEST(PostgresDatabaseTest, BehindAPoolerInTransactionModeKeepsNothingInTheSession) {
    std::string error;
    servertest::PgCluster* pg = servertest::PgCluster::Get(&error);
    ASSERT_TRUE(pg) << error;
    std::string pooled = pg->ThroughPooler(pg->NewDatabase(), &error);
    ASSERT_FALSE(pooled.empty()) << error;
    auto db = Database::Open(pooled, &error, 8, true);
    ASSERT_TRUE(db) << error;
    db->Transaction([](DbConnection& c) { c.Exec("CREATE TABLE t (client INTEGER NOT NULL, v INTEGER NOT NULL)"); });
    constexpr int clients = 8, rounds = 40;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int client = 0; client < clients; ++client) {
        threads.emplace_back([&, client] {
            for (int i = 0; i < rounds; ++i) {
                try {
                    db->Transaction([&](DbConnection& c) {
                        // The count of the client's own rows becomes the new row's value. Each
                        // client number belongs to one thread, so no other thread can change the
                        // count in between.
                        int64_t before = AsInt(c.Query("SELECT COUNT(*) FROM t WHERE client = ?", {int64_t{client}}).at(0).at(0));
                        c.Exec("INSERT INTO t VALUES (?, ?)", {int64_t{client}, before});
                    });
                } catch (const DbError& e) {
                    // Caught inside the thread, because an exception that leaves a thread's
                    // function ends the whole process.
                    ADD_FAILURE() << e.what();
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    int64_t rows = 0, wrong = 0;
    db->Transaction([&](DbConnection& c) {
        rows = AsInt(c.Query("SELECT COUNT(*) FROM t").at(0).at(0));
        // Each client's rows count 0, 1, 2, ...: every transaction saw the ones before it.
        wrong = AsInt(c.Query("SELECT COUNT(*) FROM (SELECT client, v, ROW_NUMBER() OVER (PARTITION BY client ORDER BY v)"
                              " - 1 AS n FROM t) x WHERE v <> n")
                          .at(0)
                          .at(0));
    });
    EXPECT_EQ(rows, clients * rounds);
    EXPECT_EQ(wrong, 0);
}
