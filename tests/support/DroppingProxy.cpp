#include "tests/support/DroppingProxy.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

// Reads one HTTP request (head and a body of its Content-Length) within a bounded size.
bool ReadRequest(int fd, std::string& method, std::string& path, httplib::Headers& headers, std::string& body) {
    constexpr size_t limit = 8 << 20;
    std::string data;
    size_t headEnd = std::string::npos;
    char buffer[16384];
    while (headEnd == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || data.size() > limit)
            return false;
        data.append(buffer, static_cast<size_t>(n));
        headEnd = data.find("\r\n\r\n");
    }
    std::string head = data.substr(0, headEnd);
    body = data.substr(headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1)
        return false;
    method = requestLine.substr(0, sp1);
    path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
        size_t next = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        at = next;
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon), value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        if (strcasecmp(name.c_str(), "Content-Length") == 0)
            length = std::stoul(value);
        else if (strcasecmp(name.c_str(), "Host") != 0 && strcasecmp(name.c_str(), "Connection") != 0)
            headers.emplace(name, value);
    }
    if (length > limit)
        return false;
    while (body.size() < length) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        body.append(buffer, static_cast<size_t>(n));
    }
    body.resize(length);
    return true;
}

void WriteAll(int fd, const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace

DroppingProxy::DroppingProxy(std::string upstreamHost, int upstreamPort, Rule rule)
    : upstreamHost_(std::move(upstreamHost)), upstreamPort_(upstreamPort), rule_(std::move(rule)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error(std::string("DroppingProxy: cannot listen: ") + std::strerror(errno));
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, client] { Serve(client); });
        }
    });
}

DroppingProxy::~DroppingProxy() {
    stopping_ = true;
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        w.join();
}

void DroppingProxy::SetRule(Rule rule) {
    std::lock_guard lock(mutex_);
    rule_ = std::move(rule);
}

std::vector<std::string> DroppingProxy::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

int DroppingProxy::Requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

void DroppingProxy::Serve(int client) {
    timeval timeout{10, 0}; // a client that sends nothing does not hold the proxy's end
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string method, path, body;
    httplib::Headers headers;
    if (!ReadRequest(client, method, path, headers, body)) {
        ::close(client);
        return;
    }
    httplib::Client upstream(upstreamHost_, upstreamPort_);
    upstream.set_read_timeout(30);
    std::string contentType = "text/plain";
    if (auto it = headers.find("Content-Type"); it != headers.end()) {
        contentType = it->second;
        headers.erase(it);
    }
    httplib::Result answer =
        method == "POST" ? upstream.Post(path, headers, body, contentType) : upstream.Get(path, headers);
    bool drop = false;
    {
        std::lock_guard lock(mutex_);
        int nth = ++counts_[path];
        drop = answer && rule_ && rule_(path, nth);
        if (drop)
            dropped_.push_back(path);
    }
    if (!answer || drop) {
        // The server has carried the request out; its answer is lost on the way.
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
        return;
    }
    std::string reason = answer->reason.empty() ? "Answer" : answer->reason;
    std::string out = "HTTP/1.1 " + std::to_string(answer->status) + " " + reason + "\r\n";
    for (auto& [name, value] : answer->headers)
        if (strcasecmp(name.c_str(), "Content-Length") != 0 && strcasecmp(name.c_str(), "Connection") != 0 &&
            strcasecmp(name.c_str(), "Transfer-Encoding") != 0 && strcasecmp(name.c_str(), "Keep-Alive") != 0)
            out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(answer->body.size()) + "\r\nConnection: close\r\n\r\n";
    out += answer->body;
    WriteAll(client, out);
    ::shutdown(client, SHUT_WR);
    ::close(client);
}
