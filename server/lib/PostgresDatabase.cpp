// PostgreSQL through libpq: a pool of connections, statements prepared once per connection,
// parameters sent as text. A connection that breaks is dropped and replaced on the next lease.
#include "server/lib/Database.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

namespace server {
namespace {

// Type ids of the integer results (int2, int4, int8, numeric of a SUM).
constexpr Oid Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, NumericOid = 1700;

std::string ToDollarPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    int n = 0;
    for (char c : sql) {
        if (c == '?')
            out += "$" + std::to_string(++n);
        else
            out += c;
    }
    return out;
}

class PgConnection final : public DbConnection {
public:
    explicit PgConnection(PGconn* conn) : conn_(conn) {}
    ~PgConnection() override { PQfinish(conn_); }
    bool IsPostgres() const override { return true; }
    bool Broken() const { return PQstatus(conn_) != CONNECTION_OK; }

    std::vector<DbRow> Query(std::string_view sql, const std::vector<DbValue>& params) override {
        const std::string& name = Prepare(sql, static_cast<int>(params.size()));
        std::vector<std::string> texts;
        texts.reserve(params.size());
        std::vector<const char*> values;
        for (const DbValue& p : params) {
            if (std::holds_alternative<std::monostate>(p)) {
                values.push_back(nullptr);
            } else {
                texts.push_back(AsText(p));
                values.push_back(texts.back().c_str());
            }
        }
        PGresult* r = PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                     nullptr, 0);
        return Collect(r);
    }

    void Run(const char* sql) { Collect(PQexec(conn_, sql)); }

private:
    std::vector<DbRow> Collect(PGresult* r) {
        ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            std::string what = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
            while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
            std::string sqlState = state ? state : "";
            PQclear(r);
            throw DbError("PostgreSQL: " + what, sqlState);
        }
        std::vector<DbRow> rows;
        int n = PQntuples(r), cols = PQnfields(r);
        rows.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            DbRow row;
            row.reserve(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(r, i, c)) {
                    row.emplace_back(std::monostate{});
                    continue;
                }
                Oid type = PQftype(r, c);
                const char* text = PQgetvalue(r, i, c);
                if (type == Int8Oid || type == Int4Oid || type == Int2Oid || type == NumericOid)
                    row.emplace_back(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
                else
                    row.emplace_back(std::string(text, static_cast<size_t>(PQgetlength(r, i, c))));
            }
            rows.push_back(std::move(row));
        }
        PQclear(r);
        return rows;
    }

    const std::string& Prepare(std::string_view sql, int paramCount) {
        auto it = prepared_.find(sql);
        if (it != prepared_.end()) return it->second;
        std::string name = "s" + std::to_string(prepared_.size() + 1);
        Collect(PQprepare(conn_, name.c_str(), ToDollarPlaceholders(sql).c_str(), paramCount, nullptr));
        return prepared_.emplace(std::string(sql), name).first->second;
    }

    PGconn* conn_;
    std::map<std::string, std::string, std::less<>> prepared_;
};

class PostgresDatabase final : public Database {
public:
    PostgresDatabase(std::string url, int poolSize) : url_(std::move(url)), poolSize_(poolSize) {}
    std::string Kind() const override { return "postgresql"; }

    // A fresh connection, or none with `error`.
    std::unique_ptr<PgConnection> Connect(std::string* error) {
        PGconn* conn = PQconnectdb(url_.c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            std::string what = PQerrorMessage(conn);
            while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
            PQfinish(conn);
            if (error) *error = what;
            return nullptr;
        }
        auto c = std::make_unique<PgConnection>(conn);
        c->Run("SET client_min_messages TO warning");
        return c;
    }

    void Transaction(const std::function<void(DbConnection&)>& body) override {
        for (int attempt = 1;; ++attempt) {
            std::unique_ptr<PgConnection> c = Lease();
            try {
                c->Run("BEGIN");
                body(*c);
                c->Run("COMMIT");
                Return(std::move(c));
                return;
            } catch (const DbError& e) {
                Rollback(std::move(c));
                bool retry = e.sqlState == "40001" || e.sqlState == "40P01";
                if (!retry || attempt >= 5) throw;
                CountRetry();
            } catch (...) {
                Rollback(std::move(c));
                throw;
            }
        }
    }

private:
    std::unique_ptr<PgConnection> Lease() {
        {
            std::unique_lock lock(mutex_);
            available_.wait(lock, [&] { return !idle_.empty() || open_ < poolSize_; });
            if (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
            ++open_;
        }
        std::string error;
        auto c = Connect(&error);
        if (!c) {
            Dropped();
            throw DbError("PostgreSQL: " + error);
        }
        return c;
    }
    void Return(std::unique_ptr<PgConnection> c) {
        if (c->Broken()) return Dropped();
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(c));
        available_.notify_one();
    }
    void Rollback(std::unique_ptr<PgConnection> c) {
        try {
            c->Run("ROLLBACK");
        } catch (const DbError&) {
            return Dropped(); // a connection that cannot roll back is not reused
        }
        Return(std::move(c));
    }
    void Dropped() {
        std::lock_guard lock(mutex_);
        --open_;
        available_.notify_one();
    }

    std::string url_;
    int poolSize_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    int open_ = 0;
};

} // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& url, int poolSize, std::string* error) {
    auto db = std::make_unique<PostgresDatabase>(url, poolSize < 1 ? 1 : poolSize);
    std::string why;
    // The first connection proves the address; it goes back into the pool by the first transaction.
    if (!db->Connect(&why)) {
        if (error) *error = "Database::Open(): PostgreSQL: " + why;
        return nullptr;
    }
    return db;
}

} // namespace server
