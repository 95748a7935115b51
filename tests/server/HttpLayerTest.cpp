// The HTTP layer on a loopback port with a handler of the test's own: the layer's refusals, its
// deadlines, its connection caps, the client address, TLS, and that neither slow clients nor a
// busy handler keep it from answering others.
#include "server/lib/HttpLayer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;
using server::HttpAnswer;
using server::HttpLayer;
using server::HttpOptions;
using server::HttpRequest;

namespace {

// A raw client: a connection whose bytes the test writes as it likes.
class RawClient {
public:
    explicit RawClient(int port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool Connected() const { return connected_; }
    // The server may refuse and close while bytes are still going out. MSG_NOSIGNAL turns the
    // resulting SIGPIPE, which would end the whole test program, into an error that is dropped
    // here; the test judges by what it reads back.
    void Send(const std::string& bytes) { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // What arrives until the server closes the connection (or `seconds` pass).
    std::string ReadToClose(int seconds = 10) {
        std::string all;
        char buf[4096];
        // `waited` counts silent polls of 100 ms, so 10 seconds means 100 polls without data, not
        // 10 seconds in all. Arriving data does not use up the allowance.
        for (int waited = 0; waited < seconds * 10;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) == 0) {
                ++waited;
                continue;
            }
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative value a reset. Both end the reading, and
            // what had arrived by then is still returned.
            if (n <= 0) return all;
            all.append(buf, static_cast<size_t>(n));
        }
        // The marker tells a connection the server left open from one it closed, which the
        // collected bytes alone could not show.
        return all + "<still open>";
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// "HTTP/1.1 " is nine characters, so the number starts at offset 9, and atoi stops at the space
// after it. Anything that does not begin like a response, an empty string included, gives 0.
int StatusOf(const std::string& response) {
    return response.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(response.c_str() + 9) : 0;
}
std::string ErrorOf(const std::string& response) {
    size_t body = response.find("\r\n\r\n");
    if (body == std::string::npos) return "<no body>";
    // Parsing with exceptions off yields a discarded value for bad JSON, which is no object. A
    // body followed by the "<still open>" marker fails here too, so a missing close also shows up
    // as a wrong error text.
    json j = json::parse(response.substr(body + 4), nullptr, false);
    return j.is_object() && j.contains("Error") ? j["Error"].get<std::string>() : "<not an error>";
}

// The layer with short deadlines; its handler answers the client address, or waits while `hold`.
struct LayerFixture {
    // The options are taken by value: the callback goes into this copy, and a test can go on using
    // its own options afterwards.
    explicit LayerFixture(HttpOptions o = Short()) {
        // What the layer reports of each answer, as "peer method path status [client=...] [error]".
        o.answered = [this](const HttpRequest& r, const HttpAnswer& a, int64_t) {
            std::lock_guard lock(mutex);
            log.push_back(r.peer + " " + r.method + " " + r.path + " " + std::to_string(a.status) +
                          (r.clientAddress != r.peer ? " client=" + r.clientAddress : "") +
                          (a.error.empty() ? "" : " " + a.error));
        };
        std::string error;
        layer = HttpLayer::Create(o, [this](const HttpRequest& r) { return Handle(r); }, &error);
        // Throwing here stops the test before it can use a null layer, and carries the reason
        // Create gave.
        if (!layer) throw std::runtime_error(error);
        layer->Start();
    }
    // One second for each deadline is well below the ten silent seconds ReadToClose allows, so a
    // test sees the layer's close and not its own timeout.
    static HttpOptions Short() {
        HttpOptions o;
        o.headerSeconds = 1;
        o.bodySeconds = 1;
        o.keepAliveSeconds = 1;
        o.workers = 2;
        return o;
    }
    HttpAnswer Handle(const HttpRequest& r) {
        std::unique_lock lock(mutex);
        ++running;
        // The wait gives up the mutex while it sleeps, so other handlers, Log and Release can go
        // on. With `hold` false, or for a path other than "/hold", it returns at once.
        released.wait(lock, [&] { return !hold || r.path != "/hold"; });
        --running;
        // The body comes back as its size, which lets a test check a large upload by one number.
        return {200, json{{"Client", r.clientAddress}, {"Peer", r.peer}, {"Body", r.body.size()}}.dump()};
    }
    // `hold` changes under the mutex, so a handler cannot miss the wake-up between testing the
    // condition and going to sleep.
    void Release() {
        std::lock_guard lock(mutex);
        hold = false;
        released.notify_all();
    }
    // A copy made under the lock can be walked by the test while later answers are still being
    // appended.
    std::vector<std::string> Log() {
        std::lock_guard lock(mutex);
        return log;
    }

    std::mutex mutex;
    std::condition_variable released;
    bool hold = false;
    int running = 0;
    std::vector<std::string> log;
    // Declared last and therefore destroyed first: the layer's callbacks use the mutex, the
    // condition variable and the log of this object, which have to outlive it.
    std::unique_ptr<HttpLayer> layer;
};

httplib::Result Get(int port, const std::string& path, const httplib::Headers& headers = {}) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10);
    return c.Get(path.c_str(), headers);
}

} // namespace

TEST(HttpLayerTest, RequestsItCannotReadAreRefusedWithAJsonError) {
    LayerFixture f;
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string error;
    };
    // The sizes sit just past or clearly over their limits: 65537 is 64 KiB plus one, 10001 is the
    // same number as a hexadecimal chunk size, and 9000 exceeds 8192. The last two cases send
    // nothing wrong, they merely stop, so they end by the one-second header and body deadlines.
    const std::vector<Case> cases = {
        {"a Content-Length that is not a number",
         "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: abc\r\n\r\n", 400, "the Content-Length is not valid"},
        {"two Content-Lengths", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400,
         "the Content-Length is not valid"},
        {"a body over 64 KiB announced", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 65537\r\n\r\n", 413,
         "the body is larger than 64 KiB"},
        {"a chunked body over 64 KiB",
         "POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\n" + std::string(65537, 'A') + "\r\n0\r\n\r\n",
         413, "the body is larger than 64 KiB"},
        {"a header over 8 KiB", "GET /x HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(9000, 'b') + "\r\n\r\n", 431,
         "the header is larger than 8 KiB"},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400, "the request is not well-formed HTTP/1.1"},
        {"a header that never ends", "GET /x HTTP/1.1\r\nHost: a\r\n", 408, "the request did not arrive in time"},
        {"a body shorter than announced", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabc", 408,
         "the request did not arrive in time"},
    };
    for (const Case& c : cases) {
        RawClient client(f.layer->Port());
        client.Send(c.bytes);
        std::string response = client.ReadToClose();
        EXPECT_EQ(StatusOf(response), c.status) << c.name << ": " << response.substr(0, 200);
        EXPECT_EQ(ErrorOf(response), c.error) << c.name;
        EXPECT_NE(response.find("Connection: close"), std::string::npos) << c.name;
    }
    // The refusals are reported too, with why; none quotes what the client sent.
    std::vector<std::string> log;
    // A report may come after the client has seen its connection close, so this polls for up to
    // about two seconds. The assignment in the condition leaves the newest copy in `log` for the
    // checks below.
    for (int i = 0; i < 100 && (log = f.Log()).size() < cases.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(log.size(), cases.size());
    for (const std::string& line : log) EXPECT_EQ(line.find("bbbbbbbb"), std::string::npos) << line;
    // The cases run one after another, so entry 2 is the third case. The method and path were
    // already read when the announced length was refused.
    EXPECT_EQ(log[2], "127.0.0.1 POST /x 413 the body is larger than 64 KiB");
}

TEST(HttpLayerTest, AnIdleKeptAliveConnectionIsClosedWithoutAnAnswer) {
    LayerFixture f;
    RawClient client(f.layer->Port());
    // Without "Connection: close" the connection stays open after the answer, and ReadToClose
    // returns when the one-second keep-alive limit ends it.
    client.Send("GET /a HTTP/1.1\r\nHost: a\r\n\r\n");
    std::string response = client.ReadToClose();
    EXPECT_EQ(StatusOf(response), 200);
    // Searching from offset 1 skips the first status line, so a hit would be a second response,
    // such as a 408 sent to the idle connection.
    EXPECT_EQ(response.find("HTTP/1.1", 1), std::string::npos) << "one answer, then the idle close: " << response;
    EXPECT_EQ(response.find("<still open>"), std::string::npos);
    // The session ends just after the close the client saw.
    for (int i = 0; i < 200 && f.layer->OpenConnections() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(f.layer->OpenConnections(), 0);
}

TEST(HttpLayerTest, SlowClientsAndABusyHandlerLeaveOthersAnswered) {
    HttpOptions o = LayerFixture::Short();
    // Thirty seconds keep the slow clients from timing out during the test. With a single worker,
    // one held request takes up all the handler capacity there is.
    o.headerSeconds = 30;
    o.workers = 1;
    LayerFixture f(o);
    // More clients trickling a header than the layer has workers, and the one worker held busy.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<RawClient>(f.layer->Port()));
        slow.back()->Send("POST /x HTTP/1.1\r\nHo");
    }
    f.hold = true;
    std::thread busy([&] { Get(f.layer->Port(), "/hold"); });
    // Waits up to about five seconds for the handler to be inside "/hold". Without this the checks
    // below could run before the worker is really occupied.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(f.mutex);
            if (f.running == 1) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop still reads and refuses while the worker is held ...
    RawClient bad(f.layer->Port());
    // The announced length is enough for the refusal, so no body is sent and no handler is needed.
    bad.Send("POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999\r\n\r\n");
    EXPECT_EQ(StatusOf(bad.ReadToClose()), 413);
    // ... and a request queued behind the held one is answered once the worker is free.
    std::thread queued([&] {
        auto r = Get(f.layer->Port(), "/other");
        EXPECT_TRUE(r && r->status == 200);
    });
    // The pause gives "/other" time to queue behind the held request; released too early, it would
    // find the worker free and prove nothing about queueing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    f.Release();
    busy.join();
    queued.join();
    // At least 64 rather than exactly 64, since connections of clients answered a moment ago may
    // still be counted.
    EXPECT_GE(f.layer->OpenConnections(), 64) << "the slow clients are still held, by the loop alone";
}

TEST(HttpLayerTest, ConnectionsAreCappedPerClientAddressAndInAll) {
    HttpOptions o = LayerFixture::Short();
    // The held connections send nothing, so long deadlines are needed to keep them open while the
    // caps are counted.
    o.keepAliveSeconds = 30;
    o.headerSeconds = 30;
    o.maxConnectionsPerClient = 3;
    o.maxConnections = 5;
    o.trustedProxies = {"127.0.0.9"};
    LayerFixture f(o);
    std::vector<std::unique_ptr<RawClient>> held;
    // `held` keeps each connection open until it is cleared. The returned pointer stays valid when
    // the vector grows, because the vector moves the unique_ptr and not the client.
    auto open = [&](const char* from) {
        held.push_back(std::make_unique<RawClient>(f.layer->Port(), from));
        return held.back().get();
    };
    for (int i = 0; i < 3; ++i) open("127.0.0.2");
    // A connect succeeds once the kernel has queued it, before the layer has accepted it. The
    // fourth connection is opened when the layer counts three.
    for (int i = 0; i < 50 && f.layer->OpenConnections() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string fourth = open("127.0.0.2")->ReadToClose();
    EXPECT_EQ(StatusOf(fourth), 503);
    EXPECT_EQ(ErrorOf(fourth), "too many connections from this address");
    // A trusted proxy carries many clients: only the cap in all counts for it.
    open("127.0.0.9");
    open("127.0.0.9");
    for (int i = 0; i < 50 && f.layer->OpenConnections() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(f.layer->OpenConnections(), 5);
    EXPECT_EQ(open("127.0.0.9")->ReadToClose(), "") << "past the cap in all a connection is closed at once";
    // Destroying the clients closes their sockets, and the count has to fall back to 0, or used
    // places would never be given back.
    held.clear();
    for (int i = 0; i < 200 && f.layer->OpenConnections() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(f.layer->OpenConnections(), 0);
}

TEST(HttpLayerTest, TheClientAddressIsTheForwardedOneOnlyFromATrustedProxy) {
    HttpOptions o = LayerFixture::Short();
    o.trustedProxies = {"127.0.0.1"};
    LayerFixture f(o);
    struct Case {
        const char* name;
        const char* from;
        const char* forwarded; // nullptr: no header
        const char* client;
    };
    const Case cases[] = {
        {"a trusted proxy's last address", "127.0.0.1", "10.1.1.1, 203.0.113.7", "203.0.113.7"},
        {"a trusted proxy without the header", "127.0.0.1", nullptr, "127.0.0.1"},
        {"a trusted proxy with an empty header", "127.0.0.1", " ", "127.0.0.1"},
        {"anyone else's header is ignored", "127.0.0.3", "203.0.113.7", "127.0.0.3"},
    };
    for (const Case& c : cases) {
        RawClient client(f.layer->Port(), c.from);
        std::string header = c.forwarded ? std::string("X-Forwarded-For: ") + c.forwarded + "\r\n" : "";
        // "Connection: close" makes ReadToClose return right after the answer instead of after the
        // idle limit.
        client.Send("GET /a HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + header + "\r\n");
        std::string response = client.ReadToClose();
        json body = json::parse(response.substr(response.find("\r\n\r\n") + 4), nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.name << ": " << response;
        EXPECT_EQ(body["Client"], c.client) << c.name;
        EXPECT_EQ(body["Peer"], c.from) << c.name;
    }
    // The report names the peer, and the client when a trusted proxy named another.
    std::vector<std::string> log;
    for (int i = 0; i < 100 && (log = f.Log()).size() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(log.size(), 4u);
    auto has = [&](const std::string& text) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // Three of the four cases come from 127.0.0.1. The line with "client=" matches here as well,
    // since that part follows the status.
    EXPECT_EQ(has("127.0.0.1 GET /a 200"), 3);
    EXPECT_EQ(has("GET /a 200 client=203.0.113.7"), 1);
    EXPECT_EQ(has("client="), 1);
}

TEST(HttpLayerTest, ServesTlsWithTheGivenCertificate) {
    // The process id keeps test programs running at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("trayfall-tls-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
                           " -out " + cert + " >/dev/null 2>&1")
                              .c_str()),
              0);
    HttpOptions o = LayerFixture::Short();
    o.certFile = cert;
    o.keyFile = key;
    LayerFixture f(o);
    EXPECT_TRUE(f.layer->Tls());
    httplib::SSLClient c("127.0.0.1", f.layer->Port());
    // The certificate is self-signed and in no trust store, so verification would fail the
    // handshake.
    c.enable_server_certificate_verification(false);
    auto r = c.Post("/tls", std::string(1000, 'x'), "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(json::parse(r->body)["Body"], 1000);

    // A certificate is valid PEM but holds no private key, so this reaches the loading of the key
    // and not a missing file.
    o.keyFile = cert; // not a key
    std::string error;
    EXPECT_FALSE(HttpLayer::Create(o, [](const HttpRequest&) { return HttpAnswer{}; }, &error));
    EXPECT_EQ(error, "HttpLayer::Create(): the certificate or key could not be loaded");
    fs::remove_all(dir);
}
