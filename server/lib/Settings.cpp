/*
 * Checks settings before use, mostly answering with an error text that is empty on success. No
 * function keeps state: ParseListenAddress fills the caller's host and port, and the TLS check
 * frees the context it loads, so serving needs the files loaded again.
 */
#include "server/lib/Settings.h"

#include "server/lib/RequestReader.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>

#include <memory>

namespace server {

std::string ParseListenAddress(const std::string& text, std::string& host, int& port) {
    const std::string form = "\"" + text + "\" is not ADDR:PORT (such as 127.0.0.1:47801 or [::1]:47801)";
    // The last colon separates the port, so [::1]:47801 splits into [::1] and 47801.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return form;
    std::string name = text.substr(0, colon), digits = text.substr(colon + 1);
    bool bracketed = name.size() > 2 && name.front() == '[' && name.back() == ']';
    if (bracketed) name = name.substr(1, name.size() - 2);
    in_addr v4{};
    in6_addr v6{};
    // Only a bracketed name is tried as IPv6, so ::1:80 is refused instead of read as host ::1.
    bool ok = bracketed ? inet_pton(AF_INET6, name.c_str(), &v6) == 1
                        : name == "localhost" || inet_pton(AF_INET, name.c_str(), &v4) == 1;
    if (!ok) return form;
    // At most five digits keep stoi from overflowing; 99999 still gets through to the range check
    // below.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return form;
    int value = std::stoi(digits);
    if (value > 65535) return "\"" + text + "\": the port is above 65535";
    // Written only after every check, so a refusal leaves the caller's values as they were.
    host = name;
    port = value;
    return {};
}

bool IsLoopbackHost(const std::string& host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return host == "::1" || host == "localhost";
}

std::string CheckVersionText(const std::string& version) {
    // A malformed version compares with nothing, not even itself.
    if (IsAcceptedVersion(version, version)) return {};
    return "\"" + version + "\" is not a version of dotted numbers (such as 1.4.2)";
}

std::string CheckTlsFiles(const std::string& certFile, const std::string& keyFile) {
    if (certFile.empty() && keyFile.empty()) return {};
    if (certFile.empty() || keyFile.empty()) return "HTTPS needs both --cert and --key";
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!ctx) return "the TLS library could not start";
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), certFile.c_str()) != 1)
        return "the certificate " + certFile + " cannot be read as a PEM chain";
    if (SSL_CTX_use_PrivateKey_file(ctx.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        return "the key " + keyFile + " cannot be read as a PEM private key";
    if (SSL_CTX_check_private_key(ctx.get()) != 1) return "the key " + keyFile + " does not match the certificate";
    return {};
}

} // namespace server
