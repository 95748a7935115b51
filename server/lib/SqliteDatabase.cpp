// SQLite: one connection, one transaction at a time, WAL journal. A statement is prepared once and
// kept. synchronous=NORMAL: a committed transaction survives the server being killed (the WAL is in
// the operating system's hands when COMMIT returns); only a power loss may take the last ones.
#include "server/lib/Database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace server {
namespace {

// Owns the handle and its kept statements. It does no locking; SqliteDatabase calls it under its
// mutex.
class SqliteConnection final : public DbConnection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override {
        // Statements go first, because sqlite3_close_v2 keeps the database open until the last one
        // is finalized.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }
    bool IsPostgres() const override { return false; }

    std::vector<DbRow> Query(std::string_view sql, const std::vector<DbValue>& params) override {
        sqlite3_stmt* stmt = Prepare(sql);
        sqlite3_reset(stmt);
        // A reset alone keeps the bindings of the previous call; clearing them makes a parameter
        // that is not bound this time null.
        sqlite3_clear_bindings(stmt);
        // SQLite numbers parameters from 1, while result columns below count from 0.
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
                // Floating-point and blob values come out as strings too. The length is taken from
                // SQLite, so a zero byte inside does not cut the value short.
                default:
                    row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                                 static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            // Copied before the reset, since the message belongs to the connection and later calls
            // may overwrite it.
            std::string what = sqlite3_errmsg(db_);
            sqlite3_reset(stmt);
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

class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(std::unique_ptr<SqliteConnection> c) : connection_(std::move(c)) {}
    std::string Kind() const override { return "sqlite"; }

    // Holds the mutex from BEGIN to the end, so body must not call Transaction on the same
    // database: the mutex is not recursive. Unlike the PostgreSQL version, it runs body once and
    // does not retry.
    void Transaction(const std::function<void(DbConnection&)>& body) override {
        std::lock_guard lock(mutex_);
        // IMMEDIATE takes the write lock at the start, so that body cannot read first and then be
        // refused when it writes. It stands outside the try because a failed BEGIN leaves nothing
        // to roll back.
        connection_->Run("BEGIN IMMEDIATE");
        try {
            body(*connection_);
            connection_->Run("COMMIT");
        } catch (...) {
            try {
                connection_->Run("ROLLBACK");
            } catch (const DbError&) {
                // A failed COMMIT may have ended the transaction already.
            }
            throw;
        }
    }

private:
    std::mutex mutex_;
    std::unique_ptr<SqliteConnection> connection_;
};

} // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Database> {
        if (error) *error = "Database::Open(): " + path + ": " + why;
        return nullptr;
    };
    if (path.empty()) return fail("no file named");
    // Created private: it holds token digests and payout details.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot be opened or created");
    ::close(fd);
    sqlite3* db = nullptr;
    // No CREATE flag, as the file exists by now. NOMUTEX turns off SQLite's lock on the
    // connection, which relies on SqliteDatabase's mutex instead.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        // A failed open usually still yields a handle that must be closed; null is accepted. The
        // message is copied first because it goes with the handle.
        sqlite3_close_v2(db);
        return fail(why);
    }
    // Takes ownership before the settings run, so the handle is closed if one of them throws.
    auto connection = std::make_unique<SqliteConnection>(db);
    try {
        // A lock held by another connection, even in another process, is waited for up to 5
        // seconds before a statement fails as busy.
        sqlite3_busy_timeout(db, 5000);
        connection->Run("PRAGMA journal_mode=WAL");
        connection->Run("PRAGMA synchronous=NORMAL");
        // SQLite keeps this setting per connection and ignores a change inside a transaction, so
        // it is made here, before the first one.
        connection->Run("PRAGMA foreign_keys=ON");
    } catch (const DbError& e) {
        return fail(e.what());
    }
    return std::make_unique<SqliteDatabase>(std::move(connection));
}

} // namespace server
