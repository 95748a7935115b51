#include "engine/io/Prefs.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/io/DataDir.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace engine {
namespace {

// "TFPS" in the file header, so a store file is recognisable (and another SQLite file is not one).
constexpr int ApplicationId = 0x54465053;

// Unreadable makes Open() move the file aside and start a new one. Other leaves it in place, since
// a full disk or a busy file says nothing about its content.
enum class Failure { None, Unreadable, Other };

// Codes that mean the bytes are not a store, as opposed to a file we merely cannot reach now.
Failure Classify(int rc) {
    // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xff is 11, SQLITE_CORRUPT.
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return Failure::None;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        return Failure::Unreadable;
    default:
        return Failure::Other;
    }
}

// A stored value with its type, from one column of a result row.
void ReadValue(sqlite3_stmt* s, int column, PrefsEntry& e) {
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        e.type = PrefsType::Int;
        e.intValue = sqlite3_column_int64(s, column);
        break;
    case SQLITE_FLOAT:
        e.type = PrefsType::Float;
        e.floatValue = sqlite3_column_double(s, column);
        break;
    // The CHECK in CreateSchema() admits only integer, real and text, so text is what remains
    // here.
    default:
        e.type = PrefsType::String;
        e.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                      static_cast<size_t>(sqlite3_column_bytes(s, column)));
        break;
    }
}

std::string Quoted(std::string_view key) {
    std::string quoted;
    quoted.reserve(key.size() + 2);
    quoted += '"';
    quoted.append(key);
    quoted += '"';
    return quoted;
}

} // namespace

struct Prefs::Impl {
    sqlite3* db = nullptr;
    fs::path file;
    fs::path movedAside;
    bool readOnly = false;
    bool hasSchema = false;
    int lockFd = -1; // the save's lock, held while the store is open for writing
    std::string lastError;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;
    bool inTransaction = false;
    bool refusedInTransaction = false;
    // What each key read or written so far holds (none: absent). A store open for writing holds the
    // save's lock, so nothing else changes the file: reads are answered from here, and every write
    // goes to the file first and lands here once committed. A read-only store reads the file each
    // time (the game may be writing it).
    std::map<std::string, std::optional<PrefsEntry>, std::less<>> cache;

    // Statements go before the connection, which sqlite3_close_v2() would otherwise keep alive
    // until the last one is finalised. The lock goes last, so no other game opens the save while
    // the closing connection still works on its journal.
    ~Impl() {
        for (sqlite3_stmt* s : {get, upsert, remove, removeAll})
            sqlite3_finalize(s);
        if (db)
            sqlite3_close_v2(db);
        if (lockFd >= 0)
            ::close(lockFd);
    }

    std::string Message() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    // Runs a statement that returns at most one row; `row` sees it.
    template <class OnRow> int Exec(const char* sql, OnRow&& row) {
        // Only the first statement in `sql` is compiled, so a script such as the one in
        // CreateSchema() needs sqlite3_exec() instead.
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        // `row` runs once for each row, which Entries() and CheckIntegrity() rely on.
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            row(s);
        sqlite3_finalize(s);
        // A finished statement reports SQLITE_DONE; it is mapped to SQLITE_OK so that callers test
        // for one success value.
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    int Exec(const char* sql) {
        return Exec(sql, [](sqlite3_stmt*) {});
    }

    bool Prepare() {
        hasSchema = true;
        if (sqlite3_prepare_v3(db, "SELECT value FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &get,
                               nullptr) != SQLITE_OK)
            return false;
        if (readOnly)
            return true;
        return sqlite3_prepare_v3(db,
                                  "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                  -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v3(db, "DELETE FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &remove,
                                  nullptr) == SQLITE_OK &&
               sqlite3_prepare_v3(db, "DELETE FROM prefs", -1, SQLITE_PREPARE_PERSISTENT, &removeAll, nullptr) ==
                   SQLITE_OK;
    }

    // The key's entry, from the cache or the file (and then cached, when the store may cache).
    const std::optional<PrefsEntry>& Read(std::string_view key, const char* operation) {
        if (!readOnly) {
            if (auto it = cache.find(key); it != cache.end())
                return it->second;
        }
        std::optional<PrefsEntry> entry;
        bool failed = false;
        if (Find(key, operation, &failed)) {
            entry.emplace();
            entry->key = std::string(key);
            ReadValue(get, 0, *entry);
            Done();
        }
        if (readOnly || failed) {
            // Not kept: the next read asks the file again.
            uncached = std::move(entry);
            return uncached;
        }
        return cache.insert_or_assign(std::string(key), std::move(entry)).first->second;
    }
    std::optional<PrefsEntry> uncached;

    // A committed write of the key's new entry (none: deleted).
    void Wrote(std::string_view key, std::optional<PrefsEntry> entry) {
        if (readOnly)
            return;
        cache.insert_or_assign(std::string(key), std::move(entry));
    }

    // Steps the key lookup; the caller reads column 0 and must call Done().
    bool Find(std::string_view key, const char* operation, bool* failed = nullptr) {
        if (!get)
            return false;
        sqlite3_bind_text(get, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int rc = sqlite3_step(get);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE) {
            Log::Error(fmt::format("Prefs::{}(): key {}: {}", operation, Quoted(key), Message()));
            if (failed)
                *failed = true;
        }
        Done();
        return false;
    }
    void Done() {
        sqlite3_reset(get);
        sqlite3_clear_bindings(get);
    }

    // Runs one write statement in its own (autocommit) transaction, or as part of a Transaction.
    bool Write(sqlite3_stmt* s, std::string_view key, const char* operation) {
        if (!s)
            return Refused(key, operation, "the store is open for reading only");
        int rc = sqlite3_step(s);
        // The reason first: resetting the statement may replace the connection's message.
        std::string reason = rc == SQLITE_DONE ? std::string() : Message();
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc == SQLITE_DONE)
            return true;
        return Refused(key, operation, reason);
    }
    bool Refused(std::string_view key, const char* operation, std::string reason) {
        refusedInTransaction = refusedInTransaction || inTransaction;
        lastError = std::move(reason);
        Log::Error(fmt::format("Prefs::{}(): key {} not written: {}", operation, Quoted(key), lastError));
        return false;
    }
};

namespace {

// The outcome of TryOpen(): either `impl` is set and `failure` is None, or `impl` is null and the
// other two say why.
struct Attempt {
    std::unique_ptr<Prefs::Impl> impl;
    Failure failure = Failure::None;
    std::string reason;
};

Attempt Fail(std::unique_ptr<Prefs::Impl>& impl, Failure failure, std::string reason) {
    // Closes the connection, and with it any transaction TryOpen() had begun, before Open()
    // renames the file.
    impl.reset();
    return {nullptr, failure, std::move(reason)};
}

Attempt FailRc(std::unique_ptr<Prefs::Impl>& impl, int rc) {
    // Read first, because Fail() destroys the connection that holds the message.
    std::string reason = impl->Message();
    return Fail(impl, Classify(rc) == Failure::None ? Failure::Other : Classify(rc), reason);
}

// Creates the schema of a new store in one transaction.
int CreateSchema(Prefs::Impl& impl) {
    // Tables, version row and application id are committed together, so a process killed midway
    // leaves a file that still counts as fresh. The `value` column of prefs has no declared type,
    // so SQLite converts nothing on storing: 2 stays an integer and 2.0 a real, which the typed
    // getters tell apart.
    std::string sql = fmt::format("BEGIN IMMEDIATE;"
                                  "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY NOT NULL,"
                                  " value INTEGER NOT NULL) WITHOUT ROWID;"
                                  "INSERT OR IGNORE INTO meta(name, value) VALUES('schema_version', {});"
                                  "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL,"
                                  " value NOT NULL CHECK(typeof(value) IN ('integer', 'real', 'text'))) WITHOUT ROWID;"
                                  "PRAGMA application_id = {};"
                                  "COMMIT;",
                                  Prefs::SchemaVersion, ApplicationId);
    int rc = sqlite3_exec(impl.db, sql.c_str(), nullptr, nullptr, nullptr);
    // The script may stop inside its transaction. When none was begun, the ROLLBACK fails without
    // harm and its result is ignored.
    if (rc != SQLITE_OK)
        sqlite3_exec(impl.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

// Brings an older store up to the current schema. Version 1 is the first; later versions add
// their steps here, each in its own transaction.
bool Migrate(Prefs::Impl&, int from) {
    return from == Prefs::SchemaVersion;
}

// The recorded schema version as it stands: a value that is no whole number, or one outside
// 32 bits, is reported as the text it holds rather than cut to a number it is not.
struct StoredVersion {
    // With 64 bits, 4294967297 is recognised as too new; cut to 32 bits it would pass as 1.
    int64_t value = 0;
    bool whole = false;
    std::string text = "(none)"; // no row records it
};
// When no row matches, `version` keeps its defaults and the result is still SQLITE_OK.
int ReadSchemaVersion(Prefs::Impl& impl, StoredVersion& version) {
    return impl.Exec("SELECT value FROM meta WHERE name = 'schema_version'", [&](sqlite3_stmt* s) {
        // The type is asked for before sqlite3_column_text(), because after a conversion the
        // reported type is undefined.
        version.whole = sqlite3_column_type(s, 0) == SQLITE_INTEGER;
        version.value = sqlite3_column_int64(s, 0);
        const unsigned char* text = sqlite3_column_text(s, 0);
        version.text = text ? reinterpret_cast<const char*>(text) : "NULL";
    });
}

Attempt TryOpen(const fs::path& file, bool readOnly, PrefsOptions options) {
    auto impl = std::make_unique<Prefs::Impl>();
    impl->file = file;
    impl->readOnly = readOnly;
    // Without SQLITE_OPEN_CREATE a missing file is an error. Open() has by then made an empty file
    // with owner-only access, which SQLite reads as an empty database.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file.c_str(), &impl->db, flags, nullptr);
    if (rc != SQLITE_OK)
        return FailRc(impl, rc);
    sqlite3_extended_result_codes(impl->db, 1);
    sqlite3_busy_timeout(impl->db, options.busyTimeoutMs);
    // SQLite opens a file it may not write read-only without a word; every write would then fail.
    if (!readOnly && sqlite3_db_readonly(impl->db, "main") == 1)
        return Fail(impl, Failure::Other, "the file cannot be written (read-only)");

    // One read transaction for everything that decides what the file is: another process that
    // creates the schema meanwhile is seen either not at all or whole, never half-made.
    if ((rc = impl->Exec("BEGIN")) != SQLITE_OK)
        return FailRc(impl, rc);
    int appId = 0, tables = 0;
    if ((rc = impl->Exec("PRAGMA application_id", [&](sqlite3_stmt* s) { appId = sqlite3_column_int(s, 0); })) !=
        SQLITE_OK)
        return FailRc(impl, rc);
    if ((rc = impl->Exec("SELECT count(*) FROM sqlite_master WHERE type = 'table'",
                         [&](sqlite3_stmt* s) { tables = sqlite3_column_int(s, 0); })) != SQLITE_OK)
        return FailRc(impl, rc);

    // Everything up to here only read the file: one that is not ours leaves exactly as it came.
    const bool fresh = appId == 0 && tables == 0;
    int version = Prefs::SchemaVersion;
    if (!fresh) {
        if (appId != ApplicationId)
            return Fail(impl, Failure::Unreadable,
                        appId == 0 ? "an SQLite file of another program"
                                   : fmt::format("an SQLite file of another program (application id {:#x})",
                                                 static_cast<uint32_t>(appId)));
        StoredVersion stored;
        if ((rc = ReadSchemaVersion(*impl, stored)) != SQLITE_OK)
            return Fail(impl, Failure::Unreadable, "no schema version: " + impl->Message());
        if (stored.whole && stored.value > Prefs::SchemaVersion)
            return Fail(impl, Failure::Unreadable,
                        fmt::format("written by a newer version (schema {}, this build reads up to {})", stored.value,
                                    Prefs::SchemaVersion));
        if (!stored.whole || stored.value < 1)
            return Fail(impl, Failure::Unreadable, fmt::format("invalid schema version {}", stored.text));
        // The cast loses nothing: the checks above leave only 1 to SchemaVersion.
        version = static_cast<int>(stored.value);

        std::string check;
        rc = impl->Exec("PRAGMA quick_check", [&](sqlite3_stmt* s) {
            // The first row is enough: a sound file gives the single row "ok", a damaged one gives
            // findings instead.
            if (check.empty())
                check = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        });
        if (rc != SQLITE_OK)
            return FailRc(impl, rc);
        if (check != "ok")
            return Fail(impl, Failure::Unreadable, "damaged: " + check);
    }
    // Ends the read transaction, since SQLite cannot change to a WAL journal inside one.
    if ((rc = impl->Exec("COMMIT")) != SQLITE_OK)
        return FailRc(impl, rc);
    // An empty file opened for reading gets no tables. The store comes back without statements, so
    // each getter returns its default and Entries() is empty.
    if (fresh && readOnly)
        return {std::move(impl), Failure::None, {}};

    if (!readOnly) {
        std::string mode;
        rc = impl->Exec("PRAGMA journal_mode = WAL",
                        [&](sqlite3_stmt* s) { mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); });
        if (rc != SQLITE_OK)
            return FailRc(impl, rc);
        if (mode != "wal")
            return Fail(impl, Failure::Other, "the file cannot use a WAL journal (mode " + mode + ")");
        // With WAL, NORMAL keeps every committed write through a killed process; only a power
        // loss may drop the last commits (never corrupting the file).
        if ((rc = impl->Exec("PRAGMA synchronous = NORMAL")) != SQLITE_OK)
            return FailRc(impl, rc);
        if (fresh && (rc = CreateSchema(*impl)) != SQLITE_OK)
            return FailRc(impl, rc);
        // SQLite does not record this limit in the file, so it is set on each open for writing.
        // With 0 SQLite's own limit stays.
        if (options.maxPageCount > 0 &&
            (rc = impl->Exec(fmt::format("PRAGMA max_page_count = {}", options.maxPageCount).c_str())) != SQLITE_OK)
            return FailRc(impl, rc);
    }

    // Migrating needs writes, so a store opened for reading refuses an older schema outright.
    if (version < Prefs::SchemaVersion && (readOnly || !Migrate(*impl, version)))
        return Fail(impl, Failure::Unreadable, fmt::format("schema {} cannot be brought up to date", version));
    if (!impl->Prepare())
        return Fail(impl, Failure::Unreadable, "unexpected tables: " + impl->Message());
    return {std::move(impl), Failure::None, {}};
}

std::string StampNow() {
    LocalDateTime t = Clock::LocalNow();
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Renames the file and its journal files to a stamped name that does not exist yet.
bool MoveAside(const fs::path& file, fs::path& aside, std::string& error) {
    // The first candidate has no number; if it is taken, -2, -3 and so on are tried, which keeps
    // two moves within one second apart.
    std::string base = file.string() + ".unreadable-" + StampNow();
    std::error_code ec;
    for (int n = 1;; ++n) {
        aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (!fs::exists(aside, ec) && !fs::exists(aside.string() + "-wal", ec))
            break;
    }
    // The journal files go first: a stale WAL left beside a fresh file would be replayed into it.
    for (const char* suffix : {"-wal", "-shm", ""}) {
        fs::path from = file.string() + suffix;
        // symlink_status() looks at the link itself, as rename() does, so a link is moved rather
        // than its target, even when the target is gone.
        if (!fs::exists(fs::symlink_status(from, ec)))
            continue;
        if (::rename(from.c_str(), (aside.string() + suffix).c_str()) != 0) {
            error = "cannot move " + from.string() + " aside: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool CreateOwnerOnly(const fs::path& file, std::string& error) {
    // O_EXCL with mode 0600 means a new file is never open to others, not even briefly. A file
    // that already exists is left alone and counts as success.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) {
        error = "cannot create " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    if (fd >= 0)
        ::close(fd);
    return true;
}

// The save's lock: "<file>.lock", held with flock for as long as the store is open. It is never
// moved aside or deleted, so every game on the save meets the same lock. -1, with `error`, when
// another process holds it or it cannot be made.
int TakeLock(const fs::path& file, std::string& error) {
    fs::path lock = file.string() + ".lock";
    // flock belongs to the open file, not to the process: a started program that inherited the
    // descriptor would keep the lock after the game closed its own. O_CLOEXEC prevents that.
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot create the lock file " + lock.string() + ": " + std::strerror(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close() may overwrite errno.
        int err = errno;
        ::close(fd);
        error = err == EWOULDBLOCK ? "another Trayfall is using this save"
                                   : "cannot lock " + lock.string() + ": " + std::strerror(err);
        return -1;
    }
    return fd;
}

// The store holds the login token: keep it readable by its owner alone. The mode is changed on
// the opened file, never through a symbolic link (whose target may be anybody's file).
void TightenMode(const fs::path& file) {
    // O_NONBLOCK keeps open() from waiting when the path names a pipe.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP)
            Log::Info("Prefs::Open(): " + file.string() + " is a symbolic link; its target's mode is left as it is");
        return;
    }
    struct stat st {};
    // 077 covers group and others: 0644 & 077 is 044, so the mode becomes 0600; for 0600 the
    // result is 0 and nothing changes.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    ::close(fd);
}

} // namespace

Prefs::Prefs(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Prefs::~Prefs() = default;

std::unique_ptr<Prefs> Prefs::Open(const fs::path& file, std::string* error, PrefsOptions options) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Prefs> {
        if (error)
            *error = "Prefs::Open(): " + file.string() + ": " + why;
        return nullptr;
    };
    // The lock comes before anything looks at the file, so no file is judged or moved aside
    // while another game is still making it.
    std::string why;
    int lockFd = TakeLock(file, why);
    if (lockFd < 0)
        return fail(why);
    struct LockGuard {
        int fd;
        ~LockGuard() {
            if (fd >= 0)
                ::close(fd);
        }
    } lock{lockFd};

    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    Attempt attempt;
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        attempt.failure = Failure::Unreadable;
        attempt.reason = "not a regular file";
    } else if (fs::exists(status) && fs::file_size(file, ec) == 0 && !ec) {
        // A store is never empty once made: an empty file is a save that lost its contents.
        attempt.failure = Failure::Unreadable;
        attempt.reason = "the file is empty";
    } else {
        if (!fs::exists(status) && !CreateOwnerOnly(file, why))
            return fail(why);
        TightenMode(file);
        attempt = TryOpen(file, false, options);
    }
    fs::path aside;
    if (attempt.failure == Failure::Unreadable) {
        if (!MoveAside(file, aside, why))
            return fail("not a readable preference store (" + attempt.reason + "), and " + why);
        Log::Error(fmt::format("Prefs::Open(): {} is not a readable preference store ({}); moved it to {} and "
                               "started a fresh store",
                               file.string(), attempt.reason, aside.string()));
        if (!CreateOwnerOnly(file, why))
            return fail(why);
        attempt = TryOpen(file, false, options);
    }
    if (!attempt.impl)
        return fail(attempt.reason);
    attempt.impl->movedAside = aside;
    attempt.impl->lockFd = lock.fd;
    lock.fd = -1;
    return std::unique_ptr<Prefs>(new Prefs(std::move(attempt.impl)));
}

std::map<std::string, std::string> Prefs::SalvageTexts(const fs::path& file, const std::vector<std::string>& keys) {
    std::map<std::string, std::string> found;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1 AND typeof(value) = 'text'", -1, &s,
                               nullptr) == SQLITE_OK) {
            for (const std::string& key : keys) {
                sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
                if (sqlite3_step(s) == SQLITE_ROW)
                    if (const unsigned char* text = sqlite3_column_text(s, 0))
                        found[key] = reinterpret_cast<const char*>(text);
                sqlite3_reset(s);
            }
        }
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return found;
}

// Takes no lock, so it can read a save that a running game holds open. It creates no store and
// moves nothing aside; an unreadable file is simply an error.
std::unique_ptr<Prefs> Prefs::OpenForReading(const fs::path& file, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        if (error)
            *error = "Prefs::OpenForReading(): " + file.string() + ": no such store file";
        return nullptr;
    }
    Attempt attempt = TryOpen(file, true, PrefsOptions{});
    if (!attempt.impl) {
        if (error)
            *error = "Prefs::OpenForReading(): " + file.string() +
                     (attempt.failure == Failure::Unreadable ? " is not a readable preference store: " : ": ") +
                     attempt.reason;
        return nullptr;
    }
    return std::unique_ptr<Prefs>(new Prefs(std::move(attempt.impl)));
}

std::unique_ptr<Prefs> Prefs::OpenInMemory() {
    // There is no file to share, so no lock is taken, and File() stays empty. The values vanish
    // with the object.
    auto impl = std::make_unique<Impl>();
    int rc = sqlite3_open_v2(":memory:", &impl->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK || CreateSchema(*impl) != SQLITE_OK || !impl->Prepare()) {
        // Only an allocation failure gets here; there is no store to fall back to.
        Log::Error("Prefs::OpenInMemory(): " + impl->Message());
        std::abort();
    }
    return std::unique_ptr<Prefs>(new Prefs(std::move(impl)));
}

std::optional<PrefsEntry> Prefs::Lookup(std::string_view key) const {
    return impl_->Read(key, "Lookup");
}

int Prefs::GetInt(std::string_view key, int defaultValue) const {
    const std::optional<PrefsEntry>& e = impl_->Read(key, "GetInt");
    if (!e || e->type != PrefsType::Int || e->intValue < std::numeric_limits<int>::min() ||
        e->intValue > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(e->intValue);
}

float Prefs::GetFloat(std::string_view key, float defaultValue) const {
    const std::optional<PrefsEntry>& e = impl_->Read(key, "GetFloat");
    return e && e->type == PrefsType::Float ? static_cast<float>(e->floatValue) : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) const {
    const std::optional<PrefsEntry>& e = impl_->Read(key, "GetString");
    return e && e->type == PrefsType::String ? e->text : std::string(defaultValue);
}

bool Prefs::Transaction(const std::function<void()>& writes) {
    Impl& impl = *impl_;
    if (impl.inTransaction) {
        writes();
        return !impl.refusedInTransaction;
    }
    if (!impl.upsert)
        return impl.Refused("(transaction)", "Transaction", "the store is open for reading only");
    if (impl.Exec("BEGIN IMMEDIATE") != SQLITE_OK)
        return impl.Refused("(transaction)", "Transaction", impl.Message());
    impl.inTransaction = true;
    impl.refusedInTransaction = false;
    // The cache took each write as it went; after a rollback the file says again what keys hold.
    auto rollBack = [&impl] {
        impl.inTransaction = false;
        sqlite3_exec(impl.db, "ROLLBACK", nullptr, nullptr, nullptr);
        impl.cache.clear();
    };
    try {
        writes();
    } catch (...) {
        rollBack();
        throw;
    }
    if (impl.refusedInTransaction) {
        rollBack();
        Log::Error("Prefs::Transaction(): a write was refused; none of the transaction's writes is kept");
        return false;
    }
    impl.inTransaction = false;
    if (impl.Exec("COMMIT") != SQLITE_OK) {
        std::string reason = impl.Message();
        rollBack();
        return impl.Refused("(transaction)", "Transaction", reason);
    }
    return true;
}
namespace {
PrefsEntry EntryOf(std::string_view key, PrefsType type) {
    PrefsEntry e;
    e.key = std::string(key);
    e.type = type;
    return e;
}
} // namespace

bool Prefs::SetInt(std::string_view key, int value) {
    if (sqlite3_stmt* s = impl_->upsert) {
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 2, value);
    }
    if (!impl_->Write(impl_->upsert, key, "SetInt"))
        return false;
    PrefsEntry e = EntryOf(key, PrefsType::Int);
    e.intValue = value;
    impl_->Wrote(key, std::move(e));
    return true;
}

bool Prefs::SetFloat(std::string_view key, float value) {
    if (std::isnan(value)) {
        // SQLite would store NaN as NULL, which is no float.
        return impl_->Refused(key, "SetFloat", "NaN is not a storable value");
    }
    if (sqlite3_stmt* s = impl_->upsert) {
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_double(s, 2, static_cast<double>(value));
    }
    if (!impl_->Write(impl_->upsert, key, "SetFloat"))
        return false;
    PrefsEntry e = EntryOf(key, PrefsType::Float);
    e.floatValue = static_cast<double>(value);
    impl_->Wrote(key, std::move(e));
    return true;
}

bool Prefs::SetString(std::string_view key, std::string_view value) {
    if (sqlite3_stmt* s = impl_->upsert) {
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    }
    if (!impl_->Write(impl_->upsert, key, "SetString"))
        return false;
    PrefsEntry e = EntryOf(key, PrefsType::String);
    e.text = std::string(value);
    impl_->Wrote(key, std::move(e));
    return true;
}

bool Prefs::HasKey(std::string_view key) const {
    return impl_->Read(key, "HasKey").has_value();
}

bool Prefs::DeleteKey(std::string_view key) {
    if (sqlite3_stmt* s = impl_->remove)
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (!impl_->Write(impl_->remove, key, "DeleteKey"))
        return false;
    impl_->Wrote(key, std::nullopt);
    return true;
}

bool Prefs::DeleteAll() {
    if (!impl_->Write(impl_->removeAll, "*", "DeleteAll"))
        return false;
    impl_->cache.clear(); // every key is absent now; the next read of each finds that out once
    return true;
}

// Keys come in byte order, SQLite's default for text. After an error the entries read so far are
// still returned, and the error is logged.
std::vector<PrefsEntry> Prefs::Entries() const {
    std::vector<PrefsEntry> entries;
    if (!impl_->hasSchema)
        return entries;
    int rc = impl_->Exec("SELECT key, value FROM prefs ORDER BY key", [&](sqlite3_stmt* s) {
        PrefsEntry e;
        e.key.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                     static_cast<size_t>(sqlite3_column_bytes(s, 0)));
        ReadValue(s, 1, e);
        entries.push_back(std::move(e));
    });
    if (rc != SQLITE_OK)
        Log::Error("Prefs::Entries(): " + impl_->Message());
    return entries;
}

// Gives 0 when the store has no schema or its recorded version is not a whole number from 1 to
// SchemaVersion.
int Prefs::StoredSchemaVersion() const {
    StoredVersion version;
    if (impl_->hasSchema)
        ReadSchemaVersion(*impl_, version);
    return version.whole && version.value >= 1 && version.value <= Prefs::SchemaVersion
               ? static_cast<int>(version.value)
               : 0;
}

bool Prefs::CheckIntegrity(std::string* detail) const {
    std::string findings;
    // A sound store yields the single row "ok". Several findings are joined with "; ", so they
    // cannot be mistaken for it.
    int rc = impl_->Exec("PRAGMA integrity_check", [&](sqlite3_stmt* s) {
        if (!findings.empty())
            findings += "; ";
        findings += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    });
    if (rc != SQLITE_OK)
        findings = impl_->Message();
    if (detail)
        *detail = findings;
    return rc == SQLITE_OK && findings == "ok";
}

const std::string& Prefs::LastError() const {
    return impl_->lastError;
}

const fs::path& Prefs::File() const {
    return impl_->file;
}
const fs::path& Prefs::MovedAsideTo() const {
    return impl_->movedAside;
}
bool Prefs::IsReadOnly() const {
    return impl_->readOnly;
}

// ---- PlayerPrefs ----

namespace {
// A function-local static is built on first use, so static initialisers elsewhere may already call
// PlayerPrefs.
std::unique_ptr<Prefs>& Current() {
    static std::unique_ptr<Prefs> current;
    return current;
}
} // namespace

bool PlayerPrefs::OpenFile(const fs::path& file, std::string* error) {
    std::unique_ptr<Prefs> store = Prefs::Open(file, error);
    // A failed open stores null here, closing the previous store as well; IsOpen() is then false
    // and Store() falls back to memory.
    Current() = std::move(store);
    return Current() != nullptr;
}

bool PlayerPrefs::Open(const fs::path& dataDir, std::string* error) {
    if (!DataDir::Create(dataDir, error)) {
        Current().reset();
        return false;
    }
    return OpenFile(dataDir / FileName, error);
}

void PlayerPrefs::Use(std::unique_ptr<Prefs> store) {
    Current() = std::move(store);
}
void PlayerPrefs::UseInMemory() {
    Current() = Prefs::OpenInMemory();
}
void PlayerPrefs::Close() {
    Current().reset();
}
bool PlayerPrefs::IsOpen() {
    return Current() != nullptr;
}

// The fallback becomes the current store, so IsOpen() turns true and later calls see the same
// values. The returned reference is valid only until another open, Use() or Close() replaces the
// store.
Prefs& PlayerPrefs::Store() {
    std::unique_ptr<Prefs>& current = Current();
    if (!current) {
        Log::Info("PlayerPrefs::Store(): no store was opened; this run keeps its values in memory only");
        current = Prefs::OpenInMemory();
    }
    return *current;
}

} // namespace engine
