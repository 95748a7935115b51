/*
 * Checks machine facts and process memory figures against whatever machine runs the tests, so many
 * assertions are bounds, formats or differences between two snapshots instead of fixed values. A
 * case that cannot be judged on a given machine or build skips itself.
 */
#include "engine/gui/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

using namespace engine;

TEST(SystemInfo, DescribesTheMachineWithoutAGraphicsContext) {
    SystemInfo info = SystemInfo::Query();
    EXPECT_FALSE(info.operatingSystem.empty());
    EXPECT_GT(info.systemMemoryMB, 0);
    EXPECT_GE(info.processorCount, 1);
    EXPECT_EQ(info.deviceType, "Desktop");
    // The GL items need the GUI's context.
    EXPECT_EQ(info.graphicsDeviceName, "");
    EXPECT_EQ(info.graphicsMemoryMB, -1);
}

TEST(SystemInfo, TheDeviceIdentifierIsStableAndNeverTheMachineIdItself) {
    std::string machineId;
    std::ifstream("/etc/machine-id") >> machineId;
    if (machineId.empty())
        GTEST_SKIP() << "this machine has no /etc/machine-id";
    std::string id = SystemInfo::Query().deviceUniqueIdentifier;
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(SystemInfo::Query().deviceUniqueIdentifier, id);
    // Checked both ways: the 32 digits must not sit inside the machine id, and its first 8
    // characters must not turn up in the identifier, which would show a piece copied through.
    EXPECT_EQ(machineId.find(id), std::string::npos);
    EXPECT_EQ(id.find(machineId.substr(0, 8)), std::string::npos);
}

TEST(MemoryInfo, CountsWhatTheProcessHoldsAndGivesBackWhatItFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps books of its own";
#endif
    MemoryInfo before = MemoryInfo::Query();
    ASSERT_GT(before.resident, 0);
    EXPECT_GE(before.peakResident, before.resident);
    EXPECT_GE(before.reserved, before.allocated);

    constexpr size_t size = 64 << 20;
    std::unique_ptr<char[]> block(new char[size]);
    // Touching each byte makes the pages resident; the allocation alone could leave them unbacked.
    std::memset(block.get(), 1, size);
    MemoryInfo holding = MemoryInfo::Query();
    EXPECT_GE(holding.allocated - before.allocated, static_cast<int64_t>(size));
    // Half of the 67108864 bytes is enough here, because resident pages depend on the system as
    // well as on this process.
    EXPECT_GE(holding.resident - before.resident, static_cast<int64_t>(size) / 2);

    block.reset();
    MemoryInfo::Trim();
    EXPECT_LT(MemoryInfo::Query().allocated, holding.allocated - static_cast<int64_t>(size) / 2);
}
