// PostgreSQL through libpq in pipeline mode: a pool of connections; a transaction's statements go
// out without waiting for one another where nothing waits for their rows (BEGIN travels with the
// first query, an INSERT or UPDATE with the next query or the COMMIT), so a request costs a round
// trip per query that it reads, plus one for the COMMIT. Statements are prepared once per
// connection, named after a digest of their text, so a name means one statement on every
// connection of every server. Behind a pooler in transaction mode (pgbouncer), where a session's
// prepared statements and settings do not follow the client, `pooler` sends each statement
// unnamed instead: parsed with its execution, in the same round trip. A connection that breaks is
// dropped and replaced on the next lease.
#include "server/lib/ConnectionPool.h"
#include "server/lib/Database.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace server {
namespace {

// Type ids of the integer results (int2, int4, int8, numeric of a SUM).
constexpr Oid Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, NumericOid = 1700;

// Numbers the marks from left to right: "a = ? AND b = ?" becomes "a = $1 AND b = $2". Quoting is
// not looked at, so SQL given to Query must keep '?' for parameters.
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

std::string Trimmed(std::string what) {
    while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
    return what;
}

class PgConnection final : public DbConnection {
public:
    PgConnection(PGconn* conn, bool pooler) : conn_(conn), pooler_(pooler) {}
    ~PgConnection() override { PQfinish(conn_); }
    bool IsPostgres() const override { return true; }
    bool Broken() const { return PQstatus(conn_) != CONNECTION_OK; }

    std::vector<DbRow> Query(std::string_view sql, const std::vector<DbValue>& params) override {
        Send(sql, params);
        return Flush(false);
    }
    void Exec(std::string_view sql, const std::vector<DbValue>& params) override { Send(sql, params); }

    // Queues a statement without parameters (BEGIN, ROLLBACK).
    void Queue(const char* sql) {
        if (!PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0)) Lost();
        waiting_.push_back({});
    }
    // Sends what is queued and COMMIT; a failure of the COMMIT itself (or of the connection while
    // it is under way) is thrown with `commitUnknown`.
    void Commit() {
        Queue("COMMIT");
        waiting_.back().what = Waiting::Commit;
        Flush(true);
    }
    // Sends what is queued and reads every result; the last statement's rows.
    std::vector<DbRow> Flush(bool committing);

private:
    enum class Waiting { Statement, Commit };
    // A result to read: of what, and for a preparation the text it prepares (kept as prepared
    // only when it succeeded).
    struct Pending {
        Waiting what = Waiting::Statement;
        std::string prepares;
    };

    void Send(std::string_view sql, const std::vector<DbValue>& params) {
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
        int n = static_cast<int>(values.size());
        int sent;
        if (pooler_) {
            sent = PQsendQueryParams(conn_, ToDollarPlaceholders(sql).c_str(), n, nullptr, values.data(), nullptr, nullptr,
                                     0);
        } else {
            const std::string& name = Prepared(sql, n);
            sent = PQsendQueryPrepared(conn_, name.c_str(), n, values.data(), nullptr, nullptr, 0);
        }
        if (!sent) Lost();
        // The last statement sent is the one whose rows Query gives; the earlier ones are read
        // for their errors alone.
        waiting_.push_back({});
    }

    const std::string& Prepared(std::string_view sql, int paramCount) {
        auto it = prepared_.find(sql);
        if (it != prepared_.end()) return it->second;
        std::string name = "tf_" + std::to_string(std::hash<std::string_view>{}(sql));
        if (!PQsendPrepare(conn_, name.c_str(), ToDollarPlaceholders(sql).c_str(), paramCount, nullptr)) Lost();
        waiting_.push_back({Waiting::Statement, std::string(sql)});
        return prepared_.emplace(std::string(sql), name).first->second;
    }

    [[noreturn]] void Lost() { throw DbError("PostgreSQL: " + Trimmed(PQerrorMessage(conn_))); }

    std::vector<DbRow> Collect(PGresult* r);

    PGconn* conn_;
    bool pooler_;
    std::deque<Pending> waiting_;
    std::map<std::string, std::string, std::less<>> prepared_;
};

std::vector<DbRow> PgConnection::Flush(bool committing) {
    bool lost = !PQpipelineSync(conn_);
    std::vector<DbRow> rows;
    std::optional<DbError> failure;
    bool commitSent = false;
    while (!lost && !waiting_.empty()) {
        Pending item = std::move(waiting_.front());
        waiting_.pop_front();
        Waiting what = item.what;
        commitSent = commitSent || what == Waiting::Commit;
        PGresult* r = PQgetResult(conn_);
        if (!r) {
            lost = true;
            break;
        }
        ExecStatusType status = PQresultStatus(r);
        bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
        if (!ok && !item.prepares.empty()) prepared_.erase(item.prepares);
        if (status == PGRES_PIPELINE_ABORTED) {
            PQclear(r);
        } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            // Both texts live in the result: copied before it is freed.
            const char* stateField = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            std::string state = stateField ? stateField : "";
            std::string message = Trimmed(PQresultErrorMessage(r));
            PQclear(r);
            if (!failure) failure.emplace("PostgreSQL: " + message, state, what == Waiting::Commit);
        } else if (waiting_.empty()) {
            rows = Collect(r);
        } else {
            PQclear(r);
        }
        // Each statement's results end with a null.
        while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
    }
    if (!lost) {
        PGresult* sync = PQgetResult(conn_);
        lost = !sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
        PQclear(sync);
    }
    if (lost) {
        waiting_.clear();
        std::string what = Trimmed(PQerrorMessage(conn_));
        // The COMMIT went out: it may have landed before the connection broke.
        throw DbError("PostgreSQL: " + (what.empty() ? std::string("the connection was lost") : what), "08006",
                      committing || commitSent);
    }
    if (failure) throw *failure;
    return rows;
}

std::vector<DbRow> PgConnection::Collect(PGresult* r) {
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

class PostgresDatabase final : public Database {
public:
    PostgresDatabase(std::string url, int poolSize, bool pooler)
        : url_(std::move(url)), pooler_(pooler), pool_(poolSize, [this] {
              std::string error;
              auto c = Connect(&error);
              if (!c) throw DbError("PostgreSQL: " + error);
              return c;
          }) {}
    std::string Kind() const override { return "postgresql"; }

    // A fresh connection, or none with `error`.
    std::unique_ptr<PgConnection> Connect(std::string* error) {
        PGconn* conn = PQconnectdb(url_.c_str());
        if (PQstatus(conn) != CONNECTION_OK || !PQenterPipelineMode(conn)) {
            std::string what = Trimmed(PQerrorMessage(conn));
            PQfinish(conn);
            if (error) *error = what;
            return nullptr;
        }
        // Notices (a table that exists already) are not news to anyone; discarding them here
        // rather than by a session setting keeps a pooled server connection as it was.
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        return std::make_unique<PgConnection>(conn, pooler_);
    }

    void Transaction(const std::function<void(DbConnection&)>& body) override {
        for (int attempt = 1;; ++attempt) {
            std::unique_ptr<PgConnection> c = pool_.Lease();
            try {
                c->Queue("BEGIN");
                body(*c);
                c->Commit();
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
    void Return(std::unique_ptr<PgConnection> c) {
        if (c->Broken()) return pool_.Drop();
        pool_.Return(std::move(c));
    }
    void Rollback(std::unique_ptr<PgConnection> c) {
        try {
            c->Queue("ROLLBACK");
            c->Flush(false);
        } catch (const DbError&) {
            return pool_.Drop(); // a connection that cannot roll back is not reused
        }
        Return(std::move(c));
    }

    std::string url_;
    bool pooler_;
    ConnectionPool<PgConnection> pool_;
};

} // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& url, int poolSize, bool pooler, std::string* error) {
    auto db = std::make_unique<PostgresDatabase>(url, poolSize < 1 ? 1 : poolSize, pooler);
    std::string why;
    // The first connection proves the address.
    if (!db->Connect(&why)) {
        if (error) *error = "Database::Open(): PostgreSQL: " + why;
        return nullptr;
    }
    return db;
}

} // namespace server
