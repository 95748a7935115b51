/*
 * Runs web requests against real files and a small loopback server and checks their results, error
 * texts and order of delivery. A request is sent first and completes while the Runtime runs
 * frames, so the tests step frames until a condition holds instead of blocking on the request. The
 * server answers on its own thread and its destructor waits for that thread, so a test must make
 * as many connections as it announced. Lockstep is a global switch, and the test that turns it on
 * turns it off again.
 */
#include "engine/net/WebRequest.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A loopback HTTP server that answers a fixed number of requests, one at a time.
class TinyServer {
public:
    struct Seen {
        std::string head, body;
    };
    // Port 0 lets the system pick a free port, which getsockname then reads back in network byte
    // order. The socket listens before the constructor returns, so a client may connect at once
    // even if the thread has not reached accept yet.
    explicit TinyServer(int requests) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        ::listen(fd_, 4);
        thread_ = std::thread([this, requests] {
            for (int i = 0; i < requests; ++i)
                Serve();
        });
    }
    ~TinyServer() {
        // Waits until all announced requests have been served. With fewer connections than that,
        // accept keeps blocking and the test hangs here.
        thread_.join();
        ::close(fd_);
    }
    int port = 0;
    std::vector<Seen> seen;

private:
    void Serve() {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0)
            return;
        std::string in;
        char buf[4096];
        // The head and body may arrive in any number of pieces. headEnd stays npos until the blank
        // line is found, and want is the body length announced in the head.
        size_t headEnd = std::string::npos, want = 0;
        while (true) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            in.append(buf, static_cast<size_t>(n));
            if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
                size_t cl = in.find("Content-Length: ");
                // 16 is the length of "Content-Length: ", so the number starts right behind it.
                // Without that header the body is taken as empty.
                want = cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16));
            }
            // Complete once the head, the four bytes of the blank line and the announced body are
            // there.
            if (headEnd != std::string::npos && in.size() >= headEnd + 4 + want)
                break;
        }
        Seen s{in.substr(0, headEnd), in.substr(headEnd + 4)};
        // Recorded before the reply is sent, so the entry exists by the time the client has its
        // answer.
        seen.push_back(s);
        // Paths that start with /missing get an empty 404, and others get their body back behind
        // "pong:". Those five characters count in the length, so a body of 7 bytes is announced as
        // 12.
        std::string reply = s.head.find("POST /missing") == 0
                                ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(5 + s.body.size()) +
                                      "\r\nConnection: close\r\n\r\npong:" + s.body;
        ::send(c, reply.data(), reply.size(), 0);
        ::close(c);
    }
    int fd_ = -1;
    std::thread thread_;
};

// Frames run far faster than a loopback exchange: wait in wall time, a frame per millisecond.
bool RunUntilWall(Runtime& rt, const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
        rt.RunFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, so a condition met by the last frame before the ten seconds ran out still
    // counts.
    return done();
}

struct Waiter : Component {
    // Must be set before the routine starts, because Wait uses it straight away.
    std::shared_ptr<WebRequest> request;
    bool resumed = false;
    Routine Wait() {
        co_await request->Wait();
        resumed = true;
    }
};
} // namespace

TEST(WebRequestTest, AFileIsReadThroughItsAddressAndCompletesOnALaterFrame) {
    Runtime rt;
    fs::path file = fs::temp_directory_path() / "trayfall-webrequest-test.bin";
    // The explicit length keeps the zero byte and the two letters behind it.
    std::string bytes("ab\0cd", 5);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the request is made.
    std::ofstream(file, std::ios::binary) << bytes;

    auto req = WebRequest::Get("file://" + file.string());
    int completions = 0;
    req->Send([&](WebRequest& r) {
        ++completions;
        EXPECT_EQ(r.GetResult(), WebRequest::Result::Success);
    });
    EXPECT_FALSE(req->IsDone()) << "delivered by the frame, not inside Send";
    auto* waiter = Node::Create("W")->AddComponent<Waiter>();
    waiter->request = req;
    waiter->StartRoutine(waiter->Wait());
    // Waits for the routine and not for IsDone, so both ways of learning about the end are
    // covered: the callback, counted once, and the resumed coroutine.
    EXPECT_TRUE(RunUntilWall(rt, [&] { return waiter->resumed; }));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(req->Bytes(), bytes);
    // A file has no HTTP status, so the code stays 0 even on success.
    EXPECT_EQ(req->ResponseCode(), 0);
    EXPECT_EQ(req->Error(), "");
    fs::remove(file);
}

TEST(WebRequestTest, AMissingFileFailsWithItsErrorText) {
    Runtime rt;
    auto req = WebRequest::Get("file:///no/such/trayfall/file");
    req->Send();
    ASSERT_TRUE(RunUntilWall(rt, [&] { return req->IsDone(); }));
    EXPECT_EQ(req->GetResult(), WebRequest::Result::ConnectionError);
    EXPECT_NE(req->Error().find("/no/such/trayfall/file"), std::string::npos) << req->Error();
}

TEST(WebRequestTest, PostCarriesTheRawBodyAndReportsTheStatus) {
    TinyServer server(2);
    Runtime rt;
    std::string base = "http://127.0.0.1:" + std::to_string(server.port);
    auto ok = WebRequest::Post(base + "/echo", "{\"a\":1}");
    auto missing = WebRequest::Post(base + "/missing", "");
    ok->Send();
    ASSERT_TRUE(RunUntilWall(rt, [&] { return ok->IsDone(); }));
    // Sent after the first has finished, so seen[0] is sure to be the /echo request.
    missing->Send();
    EXPECT_TRUE(RunUntilWall(rt, [&] { return missing->IsDone(); }));
    EXPECT_EQ(ok->GetResult(), WebRequest::Result::Success);
    EXPECT_EQ(ok->ResponseCode(), 200);
    EXPECT_EQ(ok->Text(), "pong:{\"a\":1}");
    ASSERT_GE(server.seen.size(), 1u);
    EXPECT_EQ(server.seen[0].body, "{\"a\":1}");
    EXPECT_NE(server.seen[0].head.find("Content-Type: application/json"), std::string::npos);
    // The server did answer, so a 404 is a protocol error and not a connection error, and its
    // status code is kept.
    EXPECT_EQ(missing->GetResult(), WebRequest::Result::ProtocolError);
    EXPECT_EQ(missing->ResponseCode(), 404);
    EXPECT_NE(missing->Error().find("404"), std::string::npos);
}

TEST(WebRequestTest, ARequestLeftInFlightEndsWithItsRuntime) {
    // Created outside the block, so the result can still be read after the Runtime is gone. No
    // frame runs inside it, so the request is still pending when the Runtime ends.
    auto req = WebRequest::Get("http://127.0.0.1:9/never");
    {
        Runtime rt;
        req->SetTimeout(30);
        req->Send();
    }
    EXPECT_EQ(req->GetResult(), WebRequest::Result::Aborted);
    EXPECT_EQ(WebRequest::InFlight(), 0);
}

// In lockstep every request made in a frame is answered at the next frame, whatever the network's
// pace, in the order made; those the answers make wait for the frame after. The server sees them
// one after another.
TEST(WebRequestTest, InLockstepTheRequestsOfAFrameAreAnsweredAtTheNextOneInTheirOrder) {
    // Three answers: the two requests made here and the one sent from the first callback.
    TinyServer server(3);
    Runtime rt;
    WebRequest::SetLockstep(true);
    std::string base = "http://127.0.0.1:" + std::to_string(server.port);
    std::vector<std::string> answered;
    // Kept outside the callback so the test can look at the third request between the two frames.
    std::shared_ptr<WebRequest> followUp;
    auto first = WebRequest::Post(base + "/first", "1");
    auto second = WebRequest::Post(base + "/second", "2");
    first->Send([&](WebRequest& r) {
        answered.push_back(r.Text());
        followUp = WebRequest::Post(base + "/third", "3");
        followUp->Send([&](WebRequest& f) { answered.push_back(f.Text()); });
    });
    second->Send([&](WebRequest& r) { answered.push_back(r.Text()); });
    // The follow-up does not exist yet; it is made when the first answer is delivered.
    EXPECT_EQ(WebRequest::InFlight(), 2);

    rt.RunFrames(1);
    EXPECT_EQ(answered, (std::vector<std::string>{"pong:1", "pong:2"}));
    ASSERT_TRUE(followUp);
    EXPECT_FALSE(followUp->IsDone()) << "made during the frame's answers: answered at the next frame";
    rt.RunFrames(1);
    EXPECT_EQ(answered, (std::vector<std::string>{"pong:1", "pong:2", "pong:3"}));
    WebRequest::SetLockstep(false);
    ASSERT_EQ(server.seen.size(), 3u);
    // rfind with position 0 can match only at the start, so 0 means that the head begins with this
    // text.
    EXPECT_EQ(server.seen[0].head.rfind("POST /first", 0), 0u);
    EXPECT_EQ(server.seen[1].head.rfind("POST /second", 0), 0u);
}
