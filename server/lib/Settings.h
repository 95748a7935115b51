// The checks trayfall-server makes of its settings before it touches anything: a listen address
// it can bind, a version it can compare, a certificate and key that load and match. Each answers
// "" when the setting is sound, else the reason for the operator.
#pragma once

#include <string>

namespace server {

// "ADDR:PORT" with an IPv4 address, "[ADDR]:PORT" with an IPv6 one, or "localhost:PORT"; port 0
// picks a free one.
std::string ParseListenAddress(const std::string& text, std::string& host, int& port);
// 127.0.0.0/8, ::1 or "localhost".
bool IsLoopbackHost(const std::string& host);
// A version of dotted whole numbers ("1.4.2"), as the requests' "Ver" is compared with.
std::string CheckVersionText(const std::string& version);
// Both files given and loading as a PEM chain and its private key.
std::string CheckTlsFiles(const std::string& certFile, const std::string& keyFile);

} // namespace server
