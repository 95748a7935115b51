#include "server/lib/Database.h"

#include <chrono>
#include <set>
#include <string>

namespace server {

std::unique_ptr<Database> OpenSqlite(const std::string& path, int readers, std::string* error);
std::unique_ptr<Database> OpenPostgres(const std::string& url, int poolSize, bool pooler, std::string* error);

// NULL reads as 0, so a caller that must tell a missing number from a real zero has to ask IsNull
// first.
int64_t AsInt(const DbValue& v) {
    if (std::holds_alternative<int64_t>(v)) return std::get<int64_t>(v);
    if (std::holds_alternative<std::monostate>(v)) return 0;
    throw DbError("Database: a text where a number was expected");
}
// A number comes back as its decimal text, so 42 gives "42", while NULL and an empty text both
// give "".
std::string AsText(const DbValue& v) {
    if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    if (std::holds_alternative<int64_t>(v)) return std::to_string(std::get<int64_t>(v));
    return {};
}
bool IsNull(const DbValue& v) { return std::holds_alternative<std::monostate>(v); }

namespace {

// One step of the schema. The shared statements run first, then those of the dialect in use, so a
// trigger can rely on tables created in the same step.
struct Migration {
    // Versions must rise through the list: the last entry is taken as the newest, and an entry at
    // or below the recorded version is skipped.
    int version;
    // The statements, with "@ID@" for the dialect's generated primary key.
    std::vector<std::string> statements;
    // Extra statements per dialect (triggers differ).
    std::vector<std::string> sqliteOnly;
    // These lists run exactly as written; "@ID@" is replaced only in the shared statements.
    std::vector<std::string> postgresOnly;
};

// The columns after the id of the ledger and of the level sessions, and SQLite's triggers on the
// ledger: written once, for the migrations that make them and the one that builds them again.
const char* const LedgerColumns = " account_id BIGINT NOT NULL REFERENCES accounts(id),"
                                  " kind TEXT NOT NULL CHECK (kind IN ('usd', 'coins', 'strength')),"
                                  " amount INTEGER NOT NULL,"
                                  " reason TEXT NOT NULL,"
                                  " reward_id INTEGER,"
                                  " at_ms BIGINT NOT NULL)";
const char* const LevelSessionColumns = " account_id BIGINT NOT NULL REFERENCES accounts(id),"
                                        " level INTEGER NOT NULL,"
                                        " reward_id INTEGER NOT NULL,"
                                        " started_ms BIGINT NOT NULL,"
                                        " min_ms BIGINT NOT NULL,"
                                        " state TEXT NOT NULL CHECK (state IN ('open', 'paid', 'abandoned')),"
                                        " ended_ms BIGINT)";
const char* const SqliteLedgerNoUpdate = "CREATE TRIGGER ledger_no_update BEFORE UPDATE ON ledger"
                                         " BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END";
const char* const SqliteLedgerNoDelete = "CREATE TRIGGER ledger_no_delete BEFORE DELETE ON ledger"
                                         " BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END";
const char* const SqliteLedgerToBalances =
    "CREATE TRIGGER ledger_to_balances AFTER INSERT ON ledger"
    " BEGIN INSERT INTO balances (account_id, kind, amount) VALUES (NEW.account_id, NEW.kind, NEW.amount)"
    " ON CONFLICT (account_id, kind) DO UPDATE SET amount = balances.amount + excluded.amount; END";

const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> all = {
        {1,
         {
             "CREATE TABLE accounts ("
             " id @ID@,"
             " token_hash TEXT NOT NULL UNIQUE,"
             " country TEXT NOT NULL,"
             " utc_offset_min INTEGER NOT NULL,"
             " install_type INTEGER NOT NULL,"
             " mode INTEGER NOT NULL,"
             " version TEXT NOT NULL,"
             " created_ms BIGINT NOT NULL,"
             " level INTEGER NOT NULL,"
             " regen_from_ms BIGINT NOT NULL,"
             " day INTEGER NOT NULL,"
             " videos_used INTEGER NOT NULL,"
             " spins_used INTEGER NOT NULL,"
             " spins_claimed INTEGER NOT NULL,"
             " gcount INTEGER NOT NULL,"
             " login_day INTEGER NOT NULL,"
             " dayth INTEGER NOT NULL,"
             " days INTEGER NOT NULL,"
             " lv_id INTEGER NOT NULL, lv_this INTEGER NOT NULL, lv_type INTEGER NOT NULL,"
             " lv_amount INTEGER NOT NULL, lv_multiple INTEGER NOT NULL, lv_next INTEGER NOT NULL,"
             " sp_id INTEGER NOT NULL, sp_this INTEGER NOT NULL, sp_type INTEGER NOT NULL,"
             " sp_amount INTEGER NOT NULL, sp_multiple INTEGER NOT NULL, sp_index INTEGER NOT NULL)",
             std::string("CREATE TABLE ledger (id @ID@,") + LedgerColumns,
             "CREATE INDEX ledger_account_kind ON ledger (account_id, kind)",
             "CREATE TABLE withdrawals ("
             " id @ID@,"
             " account_id BIGINT NOT NULL REFERENCES accounts(id),"
             " amount INTEGER NOT NULL,"
             " gcount INTEGER NOT NULL,"
             " payout_account TEXT NOT NULL,"
             " payout_name TEXT NOT NULL,"
             " email TEXT NOT NULL,"
             " company TEXT,"
             " at_ms BIGINT NOT NULL)",
         },
         {
             SqliteLedgerNoUpdate,
             SqliteLedgerNoDelete,
         },
         {
             "CREATE FUNCTION ledger_append_only() RETURNS trigger LANGUAGE plpgsql AS"
             " $$ BEGIN RAISE EXCEPTION 'the ledger is append-only'; END $$",
             "CREATE TRIGGER ledger_append_only BEFORE UPDATE OR DELETE ON ledger"
             " FOR EACH ROW EXECUTE FUNCTION ledger_append_only()",
         }},
        {2, {"CREATE INDEX withdrawals_account ON withdrawals (account_id)"}, {}, {}},
        // The balances are the ledger's sums, kept by a trigger on every row the ledger gains, so a
        // request reads three rows instead of summing an account's whole history.
        {3,
         {
             "CREATE TABLE balances ("
             " account_id BIGINT NOT NULL REFERENCES accounts(id),"
             " kind TEXT NOT NULL,"
             " amount BIGINT NOT NULL,"
             " PRIMARY KEY (account_id, kind))",
             "INSERT INTO balances (account_id, kind, amount)"
             " SELECT account_id, kind, SUM(amount) FROM ledger GROUP BY account_id, kind",
         },
         {
             SqliteLedgerToBalances,
         },
         {
             "CREATE FUNCTION ledger_to_balances() RETURNS trigger LANGUAGE plpgsql AS"
             " $$ BEGIN INSERT INTO balances (account_id, kind, amount) VALUES (NEW.account_id, NEW.kind, NEW.amount)"
             " ON CONFLICT (account_id, kind) DO UPDATE SET amount = balances.amount + excluded.amount;"
             " RETURN NULL; END $$",
             "CREATE TRIGGER ledger_to_balances AFTER INSERT ON ledger"
             " FOR EACH ROW EXECUTE FUNCTION ledger_to_balances()",
         }},
        // Evidence of play and safe retries: the install an account was registered from (a retried
        // registration finds it), the address it came from (registrations are counted per address),
        // whether its token was ever used, bans; the last answer per account and endpoint (a retry is
        // answered, not booked again); level sessions (a pass pays only against a started level);
        // withdrawals under review; and the operators' audit trail, append-only like the ledger.
        {4,
         {
             "ALTER TABLE accounts ADD COLUMN install_id TEXT",
             "ALTER TABLE accounts ADD COLUMN reg_address TEXT NOT NULL DEFAULT ''",
             // Accounts from before count as used: their tokens are in players' hands.
             "ALTER TABLE accounts ADD COLUMN token_used INTEGER NOT NULL DEFAULT 1",
             "ALTER TABLE accounts ADD COLUMN banned INTEGER NOT NULL DEFAULT 0",
             "ALTER TABLE accounts ADD COLUMN ban_reason TEXT NOT NULL DEFAULT ''",
             "CREATE UNIQUE INDEX accounts_install ON accounts (install_id)",
             "CREATE INDEX accounts_reg_address ON accounts (reg_address, created_ms)",
             "CREATE TABLE replies ("
             " account_id BIGINT NOT NULL REFERENCES accounts(id),"
             " endpoint TEXT NOT NULL,"
             " request_key BIGINT NOT NULL,"
             " body TEXT NOT NULL,"
             " at_ms BIGINT NOT NULL,"
             " PRIMARY KEY (account_id, endpoint))",
             std::string("CREATE TABLE level_sessions (id @ID@,") + LevelSessionColumns,
             "CREATE INDEX level_sessions_account ON level_sessions (account_id, state)",
             "ALTER TABLE withdrawals ADD COLUMN status TEXT NOT NULL DEFAULT 'pending'"
             " CHECK (status IN ('pending', 'paid', 'refused'))",
             "ALTER TABLE withdrawals ADD COLUMN flags TEXT NOT NULL DEFAULT ''",
             "ALTER TABLE withdrawals ADD COLUMN decided_ms BIGINT",
             "ALTER TABLE withdrawals ADD COLUMN decided_by TEXT",
             "ALTER TABLE withdrawals ADD COLUMN decision_reason TEXT",
             "CREATE INDEX withdrawals_status ON withdrawals (status)",
             "CREATE TABLE audit ("
             " id @ID@,"
             " at_ms BIGINT NOT NULL,"
             " operator TEXT NOT NULL,"
             " action TEXT NOT NULL,"
             " target TEXT NOT NULL,"
             " reason TEXT NOT NULL)",
         },
         {
             "CREATE TRIGGER audit_no_update BEFORE UPDATE ON audit"
             " BEGIN SELECT RAISE(ABORT, 'the audit trail is append-only'); END",
             "CREATE TRIGGER audit_no_delete BEFORE DELETE ON audit"
             " BEGIN SELECT RAISE(ABORT, 'the audit trail is append-only'); END",
         },
         {
             "CREATE FUNCTION audit_append_only() RETURNS trigger LANGUAGE plpgsql AS"
             " $$ BEGIN RAISE EXCEPTION 'the audit trail is append-only'; END $$",
             "CREATE TRIGGER audit_append_only BEFORE UPDATE OR DELETE ON audit"
             " FOR EACH ROW EXECUTE FUNCTION audit_append_only()",
         }},
        // The readiness probe writes here and rolls back; the console's operators sign in with a
        // password whose scrypt digest is kept.
        {5,
         {
             "CREATE TABLE ready_probe (at_ms BIGINT NOT NULL, pad TEXT NOT NULL)",
             "CREATE TABLE operators ("
             " name TEXT PRIMARY KEY,"
             " password_hash TEXT NOT NULL,"
             " created_ms BIGINT NOT NULL)",
         },
         {},
         {}},
        // SQLite: the ledger and the level sessions are never deleted from, so a plain rowid gives
        // the same ids as AUTOINCREMENT without its counter row written by every booking and every
        // level start; the tables are built again without it. PostgreSQL: the balances follow a
        // whole INSERT at once (one upsert per account and kind from the statement's new rows), so a
        // bulk grant costs a row's work per row instead of piling versions of one balance row within
        // a transaction.
        {6,
         {},
         {
             std::string("CREATE TABLE ledger_rowid (id INTEGER PRIMARY KEY,") + LedgerColumns,
             "INSERT INTO ledger_rowid SELECT id, account_id, kind, amount, reason, reward_id, at_ms FROM ledger",
             "DROP TABLE ledger",
             "ALTER TABLE ledger_rowid RENAME TO ledger",
             "CREATE INDEX ledger_account_kind ON ledger (account_id, kind)",
             SqliteLedgerNoUpdate,
             SqliteLedgerNoDelete,
             SqliteLedgerToBalances,
             std::string("CREATE TABLE level_sessions_rowid (id INTEGER PRIMARY KEY,") + LevelSessionColumns,
             "INSERT INTO level_sessions_rowid SELECT id, account_id, level, reward_id, started_ms, min_ms, state,"
             " ended_ms FROM level_sessions",
             "DROP TABLE level_sessions",
             "ALTER TABLE level_sessions_rowid RENAME TO level_sessions",
             "CREATE INDEX level_sessions_account ON level_sessions (account_id, state)",
         },
         {
             "DROP TRIGGER ledger_to_balances ON ledger",
             "CREATE OR REPLACE FUNCTION ledger_to_balances() RETURNS trigger LANGUAGE plpgsql AS"
             " $$ BEGIN INSERT INTO balances (account_id, kind, amount)"
             " SELECT account_id, kind, SUM(amount) FROM new_rows GROUP BY account_id, kind"
             " ON CONFLICT (account_id, kind) DO UPDATE SET amount = balances.amount + excluded.amount;"
             " RETURN NULL; END $$",
             "CREATE TRIGGER ledger_to_balances AFTER INSERT ON ledger REFERENCING NEW TABLE AS new_rows"
             " FOR EACH STATEMENT EXECUTE FUNCTION ledger_to_balances()",
         }},
    };
    return all;
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// SQLite's generated key is the plain rowid: no table of ours is deleted from, so AUTOINCREMENT's
// promise (an id never used again) holds without the counter row it writes on every insert.
std::string WithDialect(std::string sql, bool postgres) {
    const std::string id = postgres ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                                    : "INTEGER PRIMARY KEY";
    for (size_t at; (at = sql.find("@ID@")) != std::string::npos;) sql.replace(at, 4, id);
    return sql;
}

} // namespace

int LatestSchemaVersion() { return Migrations().back().version; }

std::unique_ptr<Database> Database::Open(const std::string& address, std::string* error, int poolSize, bool pooler) {
    std::unique_ptr<Database> db;
    if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0)
        db = OpenPostgres(address, poolSize, pooler, error);
    else
        db = OpenSqlite(address.rfind("sqlite:", 0) == 0 ? address.substr(7) : address, poolSize, error);
    if (!db) return nullptr;
    try {
        db->Migrate();
    } catch (const DbError& e) {
        if (error) *error = std::string("Database::Open(): the schema could not be brought up to date: ") + e.what();
        return nullptr;
    }
    return db;
}

void Database::Migrate() {
    Transaction([](DbConnection& c) {
        bool pg = c.IsPostgres();
        // Several servers may start at once on one PostgreSQL: one of them migrates, the others wait.
        if (pg) c.Exec("SELECT pg_advisory_xact_lock(7243117)");
        c.Exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL)");
        std::set<int64_t> applied;
        for (const DbRow& r : c.Query("SELECT version FROM schema_migrations")) applied.insert(AsInt(r.at(0)));
        int64_t have = applied.empty() ? 0 : *applied.rbegin();
        if (have > LatestSchemaVersion())
            throw DbError("the database holds schema version " + std::to_string(have) + ", newer than this server's " +
                          std::to_string(LatestSchemaVersion()));
        for (const Migration& m : Migrations()) {
            if (applied.count(m.version)) continue;
            for (const std::string& s : m.statements) c.Exec(WithDialect(s, pg));
            for (const std::string& s : pg ? m.postgresOnly : m.sqliteOnly) c.Exec(s);
            c.Exec("INSERT INTO schema_migrations (version, applied_ms) VALUES (?, ?)",
                   {int64_t{m.version}, NowMs()});
        }
    });
}

// The body assigns the result rather than adding to it, so a retried transaction gives the same
// answer.
int Database::SchemaVersion() {
    int version = 0;
    Transaction([&](DbConnection& c) {
        version = static_cast<int>(AsInt(c.Query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").at(0).at(0)));
    });
    return version;
}

// The statement runs in a full transaction, so a DbError from beginning or committing also counts
// as unreachable.
bool Database::Ping() {
    try {
        Transaction([](DbConnection& c) { c.Query("SELECT 1"); });
        return true;
    } catch (const DbError&) {
        return false;
    }
}

bool Database::TakesWrite(std::string* why) {
    // Larger than a page, so the write needs pages of its own even where the table has room left.
    static const std::string pad(3 * 4096, 'p');
    struct RolledBack {};
    try {
        Transaction([](DbConnection& c) {
            c.Exec("INSERT INTO ready_probe (at_ms, pad) VALUES (?, ?)", {NowMs(), pad});
            throw RolledBack{};
        });
    } catch (const RolledBack&) {
        return true;
    } catch (const DbError& e) {
        if (why) *why = e.what();
    }
    return false;
}

} // namespace server
