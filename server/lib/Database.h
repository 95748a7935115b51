// The server's storage: SQLite (one file, WAL) by default, PostgreSQL through libpq for a
// "postgresql://" address. Both speak the same schema (versioned migrations, applied at open) and
// the same SQL, written with "?" placeholders. Every request is one transaction: Transaction() runs
// its body on a connection inside BEGIN/COMMIT and rolls back when the body throws.
//
// SQLite keeps one writing connection and runs one write at a time (in-process writers would
// otherwise wait on the file lock in sleeps), several waiting writes in one group commit, reads on
// reader connections, and the WAL checkpoints on a connection of their own, never in a request.
// PostgreSQL keeps a pool of connections, pipelines a transaction's statements (a statement whose
// rows nobody reads travels with the next one), each transaction locks the account row it works
// on, and several server processes may share one database.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server {

using DbValue = std::variant<std::monostate, int64_t, std::string>;
using DbRow = std::vector<DbValue>;

// A failed statement or connection. `sqlState` is PostgreSQL's code ("40001"), or "" for SQLite.
class DbError : public std::runtime_error {
public:
    DbError(const std::string& what, std::string sqlState = {}, bool commitUnknown = false)
        : std::runtime_error(what), sqlState(std::move(sqlState)), commitUnknown(commitUnknown) {}
    std::string sqlState;
    // The failure came during or after COMMIT: the transaction may have landed. The client must be
    // told that the outcome is unknown (a retry is safe: paying requests are idempotent).
    bool commitUnknown = false;
};

int64_t AsInt(const DbValue& v);          // 0 for NULL; throws DbError for a text
std::string AsText(const DbValue& v);     // "" for NULL
bool IsNull(const DbValue& v);

class DbConnection {
public:
    virtual ~DbConnection() = default;
    // Runs one statement; rows of a SELECT (or of RETURNING). Throws DbError.
    virtual std::vector<DbRow> Query(std::string_view sql, const std::vector<DbValue>& params = {}) = 0;
    // A statement whose rows are not wanted. It may be sent with the next statement (PostgreSQL),
    // so its failure may be thrown by the next Query or by the COMMIT.
    virtual void Exec(std::string_view sql, const std::vector<DbValue>& params = {}) { Query(sql, params); }
    virtual bool IsPostgres() const = 0;
    // The row-lock clause of a SELECT that the transaction will update: " FOR UPDATE" on
    // PostgreSQL; SQLite's transactions already exclude each other.
    const char* ForUpdate() const { return IsPostgres() ? " FOR UPDATE" : ""; }
};

class Database {
public:
    // "postgresql://..." or "postgres://..." opens PostgreSQL; "sqlite:PATH" or a plain PATH opens
    // (and creates, mode 0600) a SQLite file. Applies the migrations. None, with `error`, on failure.
    // `poolSize`: PostgreSQL's connections, SQLite's reader connections. `pooler`: the PostgreSQL
    // address is a pooler in transaction mode (pgbouncer): no statement is kept prepared.
    static std::unique_ptr<Database> Open(const std::string& address, std::string* error, int poolSize = 16,
                                          bool pooler = false);

    virtual ~Database() = default;
    // "sqlite" or "postgresql".
    virtual std::string Kind() const = 0;
    // The body inside one transaction; PostgreSQL retries it (up to 5 times) when the database
    // reports a serialization failure or a deadlock. Rethrows what the body throws.
    virtual void Transaction(const std::function<void(DbConnection&)>& body) = 0;
    // While one lives, the transactions of its thread are expected to only read (a login, the
    // health check): SQLite runs them on a reader connection, and again on the writer should one
    // write after all.
    class ReadMostly {
    public:
        ReadMostly() : was_(active) { active = true; }
        ~ReadMostly() { active = was_; }
        ReadMostly(const ReadMostly&) = delete;
        ReadMostly& operator=(const ReadMostly&) = delete;
        static bool Active() { return active; }

    private:
        static inline thread_local bool active = false;
        bool was_;
    };

    // The schema version the database holds.
    int SchemaVersion();
    // A trivial statement, for the health endpoint; false when the database cannot be reached.
    bool Ping();
    // Whether the database takes a write: a probe row of a few pages, inserted in a transaction
    // that is then rolled back. False, with the database's reason, on a full disk, a read-only
    // file or a lost connection.
    bool TakesWrite(std::string* why = nullptr);
    // Transactions run again after a serialization failure or a deadlock, since the start.
    int64_t Retries() const { return retries_.load(std::memory_order_relaxed); }

protected:
    void Migrate();
    void CountRetry() { retries_.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int64_t> retries_{0};
};

// The newest schema version this server writes.
int LatestSchemaVersion();

} // namespace server
