// SQLite: one writing connection, reader connections, and a connection that checkpoints the WAL in
// the background. A statement is prepared once per connection and kept. synchronous=NORMAL: a
// committed transaction survives the server being killed (the WAL is in the operating system's
// hands when COMMIT returns); only a power loss may take the last ones. No request checkpoints (the
// checkpoint is where the fsyncs are), and writes that wait while another commits go into the
// next commit together, each in a savepoint of its own so that one failing leaves the others.
#include "server/lib/ConnectionPool.h"
#include "server/lib/Database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace server {
namespace {

// A transaction on a reader connection tried to write: it runs again on the writer.
struct ReaderWrote {};

class SqliteConnection final : public DbConnection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }
    bool IsPostgres() const override { return false; }
    sqlite3* Handle() const { return db_; }

    std::vector<DbRow> Query(std::string_view sql, const std::vector<DbValue>& params) override {
        sqlite3_stmt* stmt = Prepare(sql);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        int i = 1;
        for (const DbValue& p : params) {
            if (std::holds_alternative<int64_t>(p))
                sqlite3_bind_int64(stmt, i, std::get<int64_t>(p));
            else if (std::holds_alternative<std::string>(p))
                sqlite3_bind_text(stmt, i, std::get<std::string>(p).data(), static_cast<int>(std::get<std::string>(p).size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(stmt, i);
            ++i;
        }
        std::vector<DbRow> rows;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            int n = sqlite3_column_count(stmt);
            DbRow row;
            row.reserve(static_cast<size_t>(n));
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c))); break;
                case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
                default:
                    row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                                 static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            std::string what = sqlite3_errmsg(db_);
            bool readOnly = (sqlite3_extended_errcode(db_) & 0xff) == SQLITE_READONLY;
            sqlite3_reset(stmt);
            if (readOnly) throw ReaderWrote{};
            throw DbError("SQLite: " + what);
        }
        sqlite3_reset(stmt);
        return rows;
    }

    void Run(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string what = message ? message : sqlite3_errmsg(db_);
            // SQLite allocated the message, so it is freed with sqlite3_free, which accepts null.
            sqlite3_free(message);
            throw DbError("SQLite: " + what);
        }
    }

private:
    // Finds or compiles the statement for this exact SQL text. The size is passed because a
    // string_view need not end in a zero. Only the first statement of the text is compiled;
    // several at once need Run. A failed compile throws before anything is stored.
    sqlite3_stmt* Prepare(std::string_view sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK)
            throw DbError(std::string("SQLite: ") + sqlite3_errmsg(db_));
        statements_.emplace(std::string(sql), stmt);
        return stmt;
    }

    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

using Body = std::function<void(DbConnection&)>;

sqlite3* OpenFile(const std::string& path, int flags, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(std::string path, std::unique_ptr<SqliteConnection> writer, sqlite3* checkpointer, int readers)
        : path_(std::move(path)), writer_(std::move(writer)), readers_(readers, [this] { return OpenReader(); }) {
        checkpointer_ = std::make_unique<SqliteConnection>(checkpointer);
        sqlite3_wal_hook(writer_->Handle(), &SqliteDatabase::WalGrew, this);
        checkpoints_ = std::thread([this] { CheckpointLoop(); });
    }
    ~SqliteDatabase() override {
        {
            std::lock_guard lock(checkpointMutex_);
            stopping_ = true;
        }
        checkpointWanted_.notify_all();
        checkpoints_.join();
    }
    std::string Kind() const override { return "sqlite"; }

    void Transaction(const Body& body) override {
        if (ReadMostly::Active()) {
            try {
                return Read(body);
            } catch (const ReaderWrote&) {
                // It wrote after all (a login on a new day): it runs again, on the writer.
            }
        }
        Write(body);
    }

    // Checkpoints completed so far (for the benchmarks and tests).
    int Checkpoints() const { return checkpointsDone_; }

private:
    // A read on a reader connection in BEGIN DEFERRED: it sees the last commit when it starts
    // and never waits for the writer.
    void Read(const Body& body) {
        std::unique_ptr<SqliteConnection> c = readers_.Lease();
        try {
            c->Run("BEGIN DEFERRED");
            body(*c);
            c->Run("COMMIT");
        } catch (...) {
            RollBack(*c);
            readers_.Return(std::move(c));
            throw;
        }
        readers_.Return(std::move(c));
    }

    // The writes waiting when the writer is free go into one commit; the first of them to find
    // the writer free runs them all and wakes the others.
    struct Pending {
        const Body* body;
        std::exception_ptr error;
        bool done = false;
    };
    static constexpr size_t MaxGroup = 64;

    void Write(const Body& body) {
        Pending mine{&body, nullptr};
        std::unique_lock lock(queueMutex_);
        queue_.push_back(&mine);
        while (!mine.done) {
            if (writing_) {
                groupDone_.wait(lock);
                continue;
            }
            writing_ = true;
            std::vector<Pending*> group;
            size_t n = std::min(queue_.size(), MaxGroup);
            group.assign(queue_.begin(), queue_.begin() + static_cast<long>(n));
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
            lock.unlock();
            Commit(group);
            lock.lock();
            for (Pending* p : group) p->done = true;
            writing_ = false;
            groupDone_.notify_all();
        }
        if (mine.error) std::rethrow_exception(mine.error);
    }

    void Commit(const std::vector<Pending*>& group) {
        SqliteConnection& c = *writer_;
        try {
            c.Run("BEGIN IMMEDIATE");
        } catch (...) {
            for (Pending* p : group) p->error = std::current_exception();
            return;
        }
        bool alone = group.size() == 1;
        for (Pending* p : group) {
            if (alone) {
                try {
                    (*p->body)(c);
                } catch (...) {
                    p->error = std::current_exception();
                }
                continue;
            }
            if (sqlite3_get_autocommit(c.Handle())) {
                // The transaction itself is gone (out of space, I/O): the rest fail with it.
                p->error = std::make_exception_ptr(DbError("SQLite: the transaction ended early"));
                continue;
            }
            try {
                c.Run("SAVEPOINT request");
                (*p->body)(c);
                c.Run("RELEASE request");
            } catch (...) {
                p->error = std::current_exception();
                try {
                    c.Run("ROLLBACK TO request");
                    c.Run("RELEASE request");
                } catch (const DbError&) {
                    // Checked before the next request of the group.
                }
            }
        }
        if (alone && group.front()->error) {
            RollBack(c);
            return;
        }
        try {
            c.Run("COMMIT");
        } catch (const DbError& e) {
            RollBack(c);
            // The commit's outcome is not known to the requests: a retry is safe.
            for (Pending* p : group)
                if (!p->error) p->error = std::make_exception_ptr(DbError(e.what(), "", true));
        }
    }

    static void RollBack(SqliteConnection& c) {
        try {
            c.Run("ROLLBACK");
        } catch (const DbError&) {
            // A failed statement may have ended the transaction already.
        }
    }

    std::unique_ptr<SqliteConnection> OpenReader() {
        std::string error;
        sqlite3* db = OpenFile(path_, SQLITE_OPEN_READONLY, &error);
        if (!db) throw DbError("SQLite: " + error);
        return std::make_unique<SqliteConnection>(db);
    }

    // Called by SQLite after each commit with the WAL's length in pages.
    static int WalGrew(void* self, sqlite3*, const char*, int pages) {
        if (pages >= CheckpointPages) static_cast<SqliteDatabase*>(self)->checkpointWanted_.notify_one();
        return SQLITE_OK;
    }
    static constexpr int CheckpointPages = 1000;

    // A passive checkpoint a second, or sooner when the WAL has grown: it copies what no reader
    // still needs into the database file and never waits for (nor holds up) the writer.
    void CheckpointLoop() {
        std::unique_lock lock(checkpointMutex_);
        while (!stopping_) {
            checkpointWanted_.wait_for(lock, std::chrono::seconds(1));
            lock.unlock();
            int log = 0, copied = 0;
            if (sqlite3_wal_checkpoint_v2(checkpointer_->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) ==
                SQLITE_OK)
                ++checkpointsDone_;
            lock.lock();
        }
    }

    std::string path_;
    std::unique_ptr<SqliteConnection> writer_;
    std::unique_ptr<SqliteConnection> checkpointer_;

    std::mutex queueMutex_;
    std::condition_variable groupDone_;
    std::vector<Pending*> queue_;
    bool writing_ = false;

    ConnectionPool<SqliteConnection> readers_;

    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    bool stopping_ = false;
    std::atomic<int> checkpointsDone_{0};
    std::thread checkpoints_;
};

} // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path, int readers, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Database> {
        if (error) *error = "Database::Open(): " + path + ": " + why;
        return nullptr;
    };
    if (path.empty()) return fail("no file named");
    // Created private: it holds token digests and payout details.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot be opened or created");
    ::close(fd);
    std::string why;
    sqlite3* db = OpenFile(path, SQLITE_OPEN_READWRITE, &why);
    if (!db) return fail(why);
    auto writer = std::make_unique<SqliteConnection>(db);
    try {
        writer->Run("PRAGMA journal_mode=WAL");
        writer->Run("PRAGMA synchronous=NORMAL");
        writer->Run("PRAGMA foreign_keys=ON");
        // Checkpoints are the background connection's alone; a WAL file once longer is cut back.
        writer->Run("PRAGMA wal_autocheckpoint=0");
        writer->Run("PRAGMA journal_size_limit=67108864");
    } catch (const DbError& e) {
        return fail(e.what());
    }
    sqlite3* checkpointer = OpenFile(path, SQLITE_OPEN_READWRITE, &why);
    if (!checkpointer) return fail(why);
    return std::make_unique<SqliteDatabase>(path, std::move(writer), checkpointer, readers);
}

} // namespace server
