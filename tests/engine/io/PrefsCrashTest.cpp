// A writer killed at random moments loses no write that had returned, and the file always opens
// cleanly afterwards.
#include "engine/io/Prefs.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::Prefs;

namespace {

constexpr int Rounds = 20;

std::string ValueOf(int i) {
    return "value " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 50), '*');
}

// The child: continues the sequence from the stored counter, writes, and reports each write
// that returned. Stops by itself after a bounded count or time if nobody kills it.
[[noreturn]] void RunWriter(const fs::path& file, int reportFd) {
    auto store = Prefs::Open(file);
    if (!store)
        _exit(3);
    int next = store->GetInt("counter", -1) + 1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int n = 0; n < 200000 && std::chrono::steady_clock::now() < deadline; ++n, ++next) {
        if (!store->SetString("k" + std::to_string(next), ValueOf(next)))
            _exit(4);
        if (!store->SetFloat("progress", static_cast<float>(next)))
            _exit(4);
        if (!store->SetInt("counter", next))
            _exit(4);
        if (write(reportFd, &next, sizeof next) != static_cast<ssize_t>(sizeof next))
            _exit(5);
    }
    _exit(0);
}

// Reads whole reports until `timeoutMs` passes without data or the pipe closes; false at EOF.
bool ReadReports(int fd, int timeoutMs, std::string& buffer, int& last) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    if (ready <= 0)
        return true;
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0)
        return false;
    buffer.append(chunk, static_cast<size_t>(n));
    while (buffer.size() >= sizeof(int)) {
        std::memcpy(&last, buffer.data(), sizeof(int));
        buffer.erase(0, sizeof(int));
    }
    return true;
}

} // namespace

TEST(PrefsCrash, EveryReportedWriteSurvivesAWriterKilledAtRandomMoments) {
    std::string pattern = (fs::temp_directory_path() / "trayfall-crash-XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    fs::path file = dir / "prefs.db";
    ASSERT_TRUE(Prefs::Open(file));

    std::mt19937 random(20240305);
    std::uniform_int_distribution<int> killAfterUs(0, 30000);
    int reported = -1; // the highest write any child reported
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            RunWriter(file, fds[1]);
        }
        close(fds[1]);

        // Wait for the first report, so the kill lands while writes are under way.
        std::string buffer;
        int last = reported;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (last == reported && std::chrono::steady_clock::now() < limit)
            if (!ReadReports(fds[0], 100, buffer, last))
                break;
        ASSERT_GT(last, reported) << "the writer reported nothing";
        auto killAt = std::chrono::steady_clock::now() + std::chrono::microseconds(killAfterUs(random));
        while (std::chrono::steady_clock::now() < killAt)
            ReadReports(fds[0], 0, buffer, last);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        while (ReadReports(fds[0], 1000, buffer, last)) {
        }
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << WEXITSTATUS(status);
        reported = last;

        LogCapture log;
        auto store = Prefs::Open(file);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->MovedAsideTo().empty());
        EXPECT_TRUE(log.errors.empty()) << log.errors.front();
        std::string detail;
        EXPECT_TRUE(store->CheckIntegrity(&detail)) << detail;
        // The kill may land after a write returned but before its report: one more is fine.
        int counter = store->GetInt("counter", -1);
        EXPECT_GE(counter, reported);
        EXPECT_LE(counter, reported + 1);
        EXPECT_GE(store->GetFloat("progress"), static_cast<float>(reported));
        int missing = 0;
        for (int i = 0; i <= reported; ++i)
            if (store->GetString("k" + std::to_string(i)) != ValueOf(i))
                ++missing;
        ASSERT_EQ(missing, 0) << "of " << reported + 1 << " reported writes";
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
