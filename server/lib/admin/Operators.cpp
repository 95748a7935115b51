/*
 * Keeps the console's operators in the database and checks their passwords against scrypt hashes.
 * AddOperator stores the text HashPassword builds, and CheckOperator reads it back for
 * PasswordMatches, which repeats the derivation with the salt and costs found in that text. Adding
 * and removing write their audit row in the same transaction as the change. Hashing is kept
 * outside the transactions because it is slow by design.
 */
#include "server/lib/admin/Operators.h"

#include "engine/crypto/Bytes.h"
#include "engine/crypto/Encoding.h"
#include "server/lib/Operations.h"

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <vector>

namespace server::admin {
namespace {

// N = 2^15, r = 8, p = 1: about 32 MiB and a tenth of a second per sign-in.
constexpr uint64_t CostN = 32768;
// The costs apply to new hashes only: PasswordMatches takes them from the stored text, so changing
// them here does not invalidate existing passwords.
constexpr uint32_t BlockR = 8, ParallelP = 1;
// Unlike the costs, this is not stored. PasswordMatches refuses a digest of another length, so
// changing it would lock out the operators already on record.
constexpr size_t DigestBytes = 32;

std::vector<uint8_t> Scrypt(const std::string& password, const std::vector<uint8_t>& salt, uint64_t n, uint32_t r,
                            uint32_t p) {
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "SCRYPT", nullptr), EVP_KDF_free);
    if (!kdf) throw OperationError("scrypt is not available in this OpenSSL");
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
    // A ceiling, not an allocation. Scrypt needs roughly 128 * N * r bytes, here 128 * 32768 * 8 =
    // 32 MiB; N = 131072 would need slightly more than this limit and the derivation would fail.
    uint64_t maxMem = 128ull * 1024 * 1024;
    // The entries point at the arguments and locals instead of copying them, so these must stay
    // alive until EVP_KDF_derive returns.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(password.data()), password.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(salt.data()), salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxMem),
        OSSL_PARAM_construct_end(),
    };
    std::vector<uint8_t> out(DigestBytes);
    if (!ctx || EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
        throw OperationError("scrypt failed");
    return out;
}

} // namespace

// A fresh salt makes the same password hash to a different text each time, so two hashes cannot be
// compared directly. The result has six fields split by '$': the scheme, N, r, p, then salt and
// digest as 32 and 64 hex digits.
std::string HashPassword(const std::string& password) {
    engine::crypto::Bytes salt = engine::crypto::RandomBytes(16);
    std::vector<uint8_t> s(salt.begin(), salt.end());
    std::vector<uint8_t> digest = Scrypt(password, s, CostN, BlockR, ParallelP);
    return fmt::format("scrypt${}${}${}${}${}", CostN, BlockR, ParallelP, engine::crypto::HexEncode(salt),
                       engine::crypto::HexEncode(digest));
}

bool PasswordMatches(const std::string& password, const std::string& stored) {
    std::vector<std::string> parts;
    std::stringstream in(stored);
    for (std::string part; std::getline(in, part, '$');) parts.push_back(part);
    // An empty or otherwise malformed record is a mismatch, not an error.
    if (parts.size() != 6 || parts[0] != "scrypt") return false;
    auto salt = engine::crypto::HexDecode(parts[4]);
    auto want = engine::crypto::HexDecode(parts[5]);
    if (!salt || !want || want->size() != DigestBytes) return false;
    try {
        uint64_t n = std::stoull(parts[1]);
        auto r = static_cast<uint32_t>(std::stoul(parts[2])), p = static_cast<uint32_t>(std::stoul(parts[3]));
        std::vector<uint8_t> got = Scrypt(password, std::vector<uint8_t>(salt->begin(), salt->end()), n, r, p);
        // Takes the same time wherever the first difference lies, which an ordinary comparison
        // would give away.
        return CRYPTO_memcmp(got.data(), want->data(), DigestBytes) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Accepts "ann.lee-2" but not "ann lee". The length is counted in bytes.
bool IsOperatorName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
    return true;
}

// Also sets a new password for an existing name: the row then keeps its created_ms, and the audit
// row says "operator_password_set" instead of "operator_added".
void AddOperator(Database& db, const std::string& name, const std::string& password, const std::string& who,
                 int64_t nowMs) {
    if (!IsOperatorName(name)) throw OperationError("an operator's name is 1 to 64 letters, digits, '.', '-' or '_'");
    if (password.size() < MinPasswordLength)
        throw OperationError(fmt::format("the password needs at least {} characters", MinPasswordLength));
    // Done before the transaction opens, so the database is not held for the length of a scrypt
    // run.
    std::string hash = HashPassword(password);
    db.Transaction([&](DbConnection& c) {
        bool known = !c.Query("SELECT name FROM operators WHERE name = ?", {name}).empty();
        if (known) c.Exec("UPDATE operators SET password_hash = ? WHERE name = ?", {hash, name});
        else c.Exec("INSERT INTO operators (name, password_hash, created_ms) VALUES (?, ?, ?)", {name, hash, nowMs});
        WriteAudit(c, nowMs, who, known ? "operator_password_set" : "operator_added", "operator " + name, "");
    });
}

// An unknown name throws before anything is deleted or audited. Once the row is gone, the
// console's next check with OperatorExists ends that operator's session.
void RemoveOperator(Database& db, const std::string& name, const std::string& who, int64_t nowMs) {
    db.Transaction([&](DbConnection& c) {
        if (c.Query("SELECT name FROM operators WHERE name = ?", {name}).empty())
            throw OperationError("no operator " + name);
        c.Exec("DELETE FROM operators WHERE name = ?", {name});
        WriteAudit(c, nowMs, who, "operator_removed", "operator " + name, "");
    });
}

bool OperatorExists(Database& db, const std::string& name) {
    bool known = false;
    db.Transaction([&](DbConnection& c) { known = !c.Query("SELECT name FROM operators WHERE name = ?", {name}).empty(); });
    return known;
}

bool CheckOperator(Database& db, const std::string& name, const std::string& password) {
    std::string stored;
    db.Transaction([&](DbConnection& c) {
        auto rows = c.Query("SELECT password_hash FROM operators WHERE name = ?", {name});
        stored = rows.empty() ? "" : AsText(rows[0].at(0));
    });
    // An unknown name costs the same time as a wrong password, so names cannot be probed.
    static const std::string decoy = HashPassword("no operator has this password");
    bool match = PasswordMatches(password, stored.empty() ? decoy : stored);
    // The second condition matters when someone types the decoy's own password under an unknown
    // name: that matches the decoy, yet there is no operator to sign in.
    return match && !stored.empty();
}

} // namespace server::admin
