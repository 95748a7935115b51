// The key-value preference store: per key an integer, a float or a text, read with a default.
//
// `Prefs` is one store: a SQLite file (WAL journal; every write is its own committed transaction,
// so a write that returned survives a killed process) or a private in-memory database for tests.
// A store opened for writing holds an exclusive lock on "<file>.lock" while it lives: a second
// game on the same save is refused instead of racing the first one.
// `PlayerPrefs` is the process-wide current store that the game reads and writes through; open it
// once at boot. Both belong to the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class PrefsType { Int, Float, String };

// One stored key, as listed by `Prefs::Entries`.
struct PrefsEntry {
    std::string key;
    PrefsType type = PrefsType::Int;
    int64_t intValue = 0;
    double floatValue = 0;
    std::string text;
};

struct PrefsOptions {
    // How long an open or a write waits for another process that holds the file's lock.
    int busyTimeoutMs = 2000;
    // Above 0: the file may not grow beyond this many pages, as on a full disk (tests).
    int maxPageCount = 0;
};

class Prefs {
public:
    static constexpr int SchemaVersion = 1;

    // Opens the store file, creating it (mode 0600) when absent; a wider mode is tightened on the
    // opened file itself, never through a symbolic link. The save's lock is taken first. A file
    // that is not a readable store (corrupt, another format, a newer schema) is never deleted: it
    // is renamed to "<file>.unreadable-<yyyyMMdd-HHmmss>" (with its journal files), the error is
    // logged and a fresh store is started. None, with `error` set, when the file cannot be opened
    // for writing (missing folder, no permission, a read-only file, locked by another process,
    // "another Trayfall is using this save"): such a file is left untouched.
    static std::unique_ptr<Prefs> Open(const std::filesystem::path& file, std::string* error = nullptr,
                                       PrefsOptions options = {});
    // Opens an existing store for inspection only: never creates, moves or writes the file (SQLite
    // may leave its empty "-wal" and "-shm" companions beside it; the next writer uses them).
    static std::unique_ptr<Prefs> OpenForReading(const std::filesystem::path& file, std::string* error = nullptr);
    // A private, empty store that lives as long as the object (unit tests).
    static std::unique_ptr<Prefs> OpenInMemory();
    // The text values of `keys` that can still be read from a store file that no longer opens as a
    // store (a page damaged elsewhere): read-only, straight from the file, errors ignored.
    static std::map<std::string, std::string> SalvageTexts(const std::filesystem::path& file,
                                                           const std::vector<std::string>& keys);

    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // The key's stored type and value; none when the key is absent (or the store cannot be read,
    // which is logged).
    std::optional<PrefsEntry> Lookup(std::string_view key) const;
    // Reads give the default when the key is absent or holds a value of another type.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    // A write replaces the key's value and type; it is committed when the call returns. False (and
    // a log line) when the store refused it.
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);
    // Runs `writes` as one transaction: every write in it lands, or none does (a write refused, an
    // exception, the process ending before the commit). Reads inside see its writes. A transaction
    // inside another is part of the outer one. False (and a log line) when it was rolled back.
    bool Transaction(const std::function<void()>& writes);
    bool HasKey(std::string_view key) const;
    bool DeleteKey(std::string_view key);
    bool DeleteAll();
    // Why the last refused write was refused ("database or disk is full", ...).
    const std::string& LastError() const;

    // Every key with its type and value, in key order.
    std::vector<PrefsEntry> Entries() const;
    // The schema version recorded in the file (0 for a file that holds no store yet).
    int StoredSchemaVersion() const;
    // SQLite's full integrity check; `detail` gets its findings when it fails.
    bool CheckIntegrity(std::string* detail = nullptr) const;

    // The file; empty for an in-memory store.
    const std::filesystem::path& File() const;
    // Where an unreadable file was moved when this store was opened; empty when none was.
    const std::filesystem::path& MovedAsideTo() const;
    bool IsReadOnly() const;

    struct Impl;

private:
    explicit Prefs(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The game's preference store. Every persisted value of the game and of the platform services
// (typed persisted values, sound and vibration switches, the account) goes through here.
class PlayerPrefs {
public:
    static constexpr const char* FileName = "prefs.db";

    // Opens "prefs.db" in `dataDir` (see DataDir::Resolve), creating the folder (0700) and the
    // file (0600) as needed. False, with `error` naming the file and the reason, when it cannot:
    // no store is open then (the game stops rather than losing a run's progress in memory).
    static bool Open(const std::filesystem::path& dataDir, std::string* error = nullptr);
    // The same for an explicit file.
    static bool OpenFile(const std::filesystem::path& file, std::string* error = nullptr);
    // Makes `store` the current one (tests and tools: a capped or read-only store).
    static void Use(std::unique_ptr<Prefs> store);
    // A fresh, empty in-memory store (unit tests); replaces the current one.
    static void UseInMemory();
    // Closes the current store. A later access without an Open uses memory (and says so once).
    static void Close();
    static bool IsOpen();
    // The current store.
    static Prefs& Store();

    // Writes return false (logged, and the reason in Store().LastError()) when the store refused them.
    static std::optional<PrefsEntry> Lookup(std::string_view key) { return Store().Lookup(key); }
    static int GetInt(std::string_view key, int defaultValue = 0) { return Store().GetInt(key, defaultValue); }
    static bool SetInt(std::string_view key, int value) { return Store().SetInt(key, value); }
    static float GetFloat(std::string_view key, float defaultValue = 0.0f) {
        return Store().GetFloat(key, defaultValue);
    }
    static bool SetFloat(std::string_view key, float value) { return Store().SetFloat(key, value); }
    static std::string GetString(std::string_view key, std::string_view defaultValue = {}) {
        return Store().GetString(key, defaultValue);
    }
    static bool SetString(std::string_view key, std::string_view value) { return Store().SetString(key, value); }
    static bool HasKey(std::string_view key) { return Store().HasKey(key); }
    static bool Transaction(const std::function<void()>& writes) { return Store().Transaction(writes); }
    static bool DeleteKey(std::string_view key) { return Store().DeleteKey(key); }
    static bool DeleteAll() { return Store().DeleteAll(); }
};

} // namespace engine
