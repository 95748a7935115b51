// The reference server's reading of a request, as the HTTP layer hands it over: GameService::Handle
// on a path and a body, against a SQLite database in a temporary folder (one per process, with one
// registered account). An input is the path on its first line and the body after it; the body is
// handled twice: as it stands (the cipher text a peer sent) and as the plaintext JSON sealed under
// the payload key, so that mutations reach the reading of the fields. In the plaintext "@token@"
// stands for the login token of the registered account, so that requests get past the sign-in, and
// "@reward@" / "@spin@" for the ids of its pending level and wheel rewards, so that claims get
// past their check.
//
// Promises checked: Handle never throws; every answer is a JSON object with one of the statuses the
// API gives, a refusal with its "Error"; a body that does not decipher (or a plaintext that is not a
// JSON object with "Ver" and "Ts") is refused with 400, a path outside the API with 404; the database
// never fails (503 from a local SQLite file is a value the server could not store or read back).
#include "tests/fuzz/FuzzSupport.h"

#include "engine/crypto/Encoding.h"
#include "engine/crypto/Key.h"
#include "server/lib/Database.h"
#include "server/lib/GameService.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

using Json = nlohmann::json;

struct Server {
    std::filesystem::path folder;
    std::unique_ptr<server::Database> db;
    std::unique_ptr<engine::crypto::AesGcm> cipher;
    std::unique_ptr<server::GameService> service;
    std::string token;
    int64_t accountId = 0;

    std::string Seal(std::string_view plain) const { return engine::crypto::Base64Encode(cipher->Seal(plain)); }
};

std::filesystem::path TempFolder() {
    // Memory-backed where there is one: every request is a committed transaction.
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "trayfall-fuzz-server-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    return pattern;
}

Server& TheServer() {
    static Server s = [] {
        Server out;
        out.folder = TempFolder();
        std::string error;
        out.db = server::Database::Open((out.folder / "fuzz.sqlite").string(), &error);
        if (!out.db)
            throw std::runtime_error(error);
        auto key = engine::crypto::Aes256Key::FromBytes(engine::crypto::RandomBytes(32));
        out.cipher = std::make_unique<engine::crypto::AesGcm>(*key);
        // No request budget for the one account: the fuzzer's inputs must reach the handlers, not
        // the bucket (whose refusals the check above still allows).
        server::ServiceOptions options;
        options.accountRate = 0;
        out.service = std::make_unique<server::GameService>(*out.db, *key, options);
        server::Answer reg = out.service->Handle(
            "/orb/register", out.Seal(R"({"N1":1,"Ver":"0.1.0","Ts":1735689600000,"Cc":"US"})"));
        std::string joined = Json::parse(reg.body).at("Token");
        out.accountId = std::stoll(joined.substr(0, joined.find('.')));
        out.token = joined.substr(joined.find('.') + 1);
        return out;
    }();
    return s;
}

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(TheServer().folder, ignored);
}

void Replace(std::string& text, std::string_view mark, const std::string& value) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
}

// The plaintext with the registered account's values in place of their marks.
std::string WithAccount(std::string text, const Server& s) {
    Replace(text, "@token@", s.token);
    if (text.find("@reward@") == std::string::npos && text.find("@spin@") == std::string::npos)
        return text;
    std::string reward, spin;
    s.db->Transaction([&](server::DbConnection& c) {
        server::DbRow row = c.Query("SELECT lv_id, sp_id FROM accounts WHERE id = ?", {s.accountId}).at(0);
        reward = std::to_string(server::AsInt(row.at(0)));
        spin = std::to_string(server::AsInt(row.at(1)));
    });
    Replace(text, "@reward@", reward);
    Replace(text, "@spin@", spin);
    return text;
}

server::Answer HandleChecked(std::string_view path, std::string_view body) {
    try {
        return TheServer().service->Handle(path, body);
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string("Handle threw: ") + e.what());
    } catch (...) {
        FUZZ_CHECK(false, "Handle threw a non-exception");
    }
}

void CheckAnswer(const server::Answer& a, std::string_view path) {
    // 403 for a closed account, 429 for a spent request budget (with its wait, and nothing else).
    static const std::set<int> statuses = {200, 400, 401, 403, 404, 409, 426, 429};
    std::string what = std::to_string(a.status) + " " + a.body;
    FUZZ_CHECK(statuses.count(a.status) == 1, "an answer of status " + what);
    FUZZ_CHECK((a.status == 429) == (a.retryAfterSeconds > 0), "a wait iff 429: " + what);
    FUZZ_CHECK((a.status == 404) == !server::GameService::IsEndpoint(path), "404 iff no endpoint: " + what);
    Json body = Json::parse(a.body, nullptr, false);
    FUZZ_CHECK(body.is_object(), "the answer is not a JSON object: " + what);
    if (a.status != 200)
        FUZZ_CHECK(body.contains("Error") && body["Error"].is_string(), "a refusal without its reason: " + what);
}

// Whether the plaintext passes the reading common to every endpoint ("Ver" a text, "Ts" a 64-bit
// integer in a JSON object).
bool HasCommonFields(std::string_view plain) {
    Json j = Json::parse(plain, nullptr, false);
    if (!j.is_object())
        return false;
    auto ver = j.find("Ver"), ts = j.find("Ts");
    return ver != j.end() && ver->is_string() && ts != j.end() && ts->is_number_integer() &&
           !(ts->is_number_unsigned() && ts->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    TheServer();
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = fuzz::Text(data, size);
    size_t end = text.find('\n');
    std::string_view path = end == std::string_view::npos ? text : text.substr(0, end);
    std::string_view body = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    bool endpoint = server::GameService::IsEndpoint(path);
    Server& s = TheServer();

    // As it came: cipher text, which only the key's holder can make.
    server::Answer raw = HandleChecked(path, body);
    CheckAnswer(raw, path);
    FUZZ_CHECK(raw.status == (endpoint ? 400 : 404), "a body not sealed under the key got " + std::to_string(raw.status));

    // As plaintext, sealed under the key.
    std::string plain = WithAccount(std::string(body), s);
    server::Answer sealed = HandleChecked(path, s.Seal(plain));
    CheckAnswer(sealed, path);
    if (endpoint && !HasCommonFields(plain))
        FUZZ_CHECK(sealed.status == 400, "a request without its common fields got " + std::to_string(sealed.status));
    return 0;
}
