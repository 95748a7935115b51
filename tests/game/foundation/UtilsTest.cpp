/*
 * Checks Utils against fixed values and against the engine parts it rests on. The cipher tests
 * compare AESEncrypt and AESDecrypt with a plain AES cipher built from the same build setting, and
 * tell the failure cases apart by their messages. The random tests seed the engine's shared
 * generator where exact draws matter, and otherwise check only ranges, sizes and contents. The
 * last group sets the device clock and its UTC offset by hand to read the day and month counters.
 * Log level, generator and clock are shared state, so tests that depend on them set them first.
 */
#include "game/foundation/Utils.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/crypto/Aes.h"
#include "engine/crypto/Encoding.h"
#include "game/foundation/Dbg.h"
#include "trayfall/BuildSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <set>
#include <string>
#include <vector>

using CoreUtils::CipherError;
using CoreUtils::Utils;

namespace {

engine::crypto::Aes128Ecb TableCipher() {
    return engine::crypto::Aes128Ecb(*engine::crypto::Aes128Key::FromText(buildsettings::TableKey));
}

// Turns a CipherError into its message so that a test can compare it. A call that returns, with or
// without a value, gives "no error"; an exception of another type passes through and fails the
// test.
std::string DecryptError(std::string_view text) {
    try {
        Utils::AESDecrypt(text);
    } catch (const CipherError& e) {
        return e.what();
    }
    return "no error";
}

// Collects the engine's error lines while alive.
class ErrorLines {
public:
    // The listener holds this object's address, so the destructor takes it off by its id before
    // the lines go away.
    ErrorLines() {
        id = engine::Log::AddListener([this](engine::LogChannel channel, const std::string& line) {
            if (channel == engine::LogChannel::Error)
                lines.push_back(line);
        });
    }
    ~ErrorLines() { engine::Log::RemoveListener(id); }
    // Compares the end of a line only, because a line logged through Dbg carries a time-stamp head
    // before its message.
    bool Has(const std::string& ending) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.size() >= ending.size() &&
                   line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
        });
    }
    std::vector<std::string> lines;

private:
    int id = 0;
};

} // namespace

TEST(UtilsCipher, UsesTheTableKeyOfTheBuildSettings) {
    EXPECT_EQ(Utils::AESKey(), buildsettings::TableKey);
    EXPECT_EQ(Utils::AESKey().size(), 16u);
    // A 16-character text gets a whole block of padding: 32 bytes, 44 Base64 characters, readable
    // with the plain cipher under the same key (as the resource tool writes them).
    std::optional<std::string> sealed = Utils::AESEncrypt("0123456789abcdef");
    // An assertion that stops the test, since the lines below dereference the result.
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), 44u);
    std::optional<engine::crypto::Bytes> bytes = engine::crypto::Base64Decode(*sealed);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 32u);
    EXPECT_EQ(engine::crypto::AsText(*TableCipher().Decrypt(*bytes)), "0123456789abcdef");
    // Deterministic: the table names are enciphered names, so one text always gives one cipher text.
    EXPECT_EQ(Utils::AESEncrypt("0123456789abcdef"), sealed);
}

TEST(UtilsCipher, RoundTripsAnyNonEmptyText) {
    // The lengths fall on both sides of the 16-byte block. The fourth text is 27 bytes long, and
    // its sixth character takes bytes 15 to 17, so it is split between two blocks. The last text
    // is 1003 bytes, padded to 63 blocks.
    const std::string texts[] = {
        "a",
        "ItemInfo",
        "道具表",
        "没有视频广告的提示",
        "안녕하세요, 플레이어",
        "{\"data\":[{\"id\":1,\"name\":\"苹果\",\"ko\":\"사과\"}]}",
        std::string(1000, 'x') + "尾",
    };
    for (const std::string& text : texts) {
        std::optional<std::string> sealed = Utils::AESEncrypt(text);
        ASSERT_TRUE(sealed) << text;
        EXPECT_EQ(Utils::AESDecrypt(*sealed), text);
    }
}

TEST(UtilsCipher, EmptyTextGivesNone) {
    // Empty input is no error in either direction: it gives nullopt, where padding alone would
    // have made a full block.
    EXPECT_EQ(Utils::AESEncrypt(""), std::nullopt);
    EXPECT_EQ(Utils::AESDecrypt(""), std::nullopt);
}

TEST(UtilsCipher, BadTextFailsWithTheReason) {
    // Five bytes padded to one block of 16 give 24 Base64 characters. Cutting one off below leaves
    // 23, which is no whole number of groups of four.
    const std::string good = *Utils::AESEncrypt("table");
    const std::string notBase64 = "Utils::AESDecrypt(): the text is not valid Base64";
    EXPECT_EQ(DecryptError("not base64!"), notBase64);
    EXPECT_EQ(DecryptError(good + "\n"), notBase64); // strict: no white space
    EXPECT_EQ(DecryptError(good.substr(0, good.size() - 1)), notBase64);

    const std::string badBlocks =
        "Utils::AESDecrypt(): the bytes are not whole 16-byte blocks with valid PKCS#7 padding under the table key";
    // Fifteen bytes make 20 correct Base64 characters, so this text passes the first check and
    // fails on the block length.
    EXPECT_EQ(DecryptError(engine::crypto::Base64Encode(std::string_view("fifteen bytes.."))), badBlocks);
    // A block whose last two bytes are 01 02 never has valid padding, under any key.
    engine::crypto::Bytes block = TableCipher().Encrypt(std::string_view("ABCDEFGHIJKLMN\x01\x02", 16));
    // Encrypting 16 bytes adds a whole block of padding. Cutting the result back to 16 leaves only
    // the block that ends in 01 02: the last byte claims two bytes of padding, but the one before
    // it is not 02.
    block.resize(16);
    EXPECT_EQ(DecryptError(engine::crypto::Base64Encode(block)), badBlocks);

    // FF and FE never occur in UTF-8. AESEncrypt takes the bytes as they are, so Base64 and
    // padding are both right and only the last check can fail.
    EXPECT_EQ(DecryptError(*Utils::AESEncrypt("\xFF\xFE")),
              "Utils::AESDecrypt(): the deciphered bytes are not UTF-8 text");
}

TEST(UtilsRandom, DrawsFromTheSmallerToTheLargerBoundIncluded) {
    engine::Random::InitState(5);
    std::set<int> seen;
    // The bounds come in reverse order on purpose. With 300 draws over three values, a value
    // missing from the set means it cannot be drawn.
    for (int i = 0; i < 300; ++i)
        seen.insert(Utils::Random(5, 3));
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5}));
    EXPECT_EQ(Utils::Random(7, 7), 7);
    for (int i = 0; i < 100; ++i) {
        // The included upper bound is INT_MAX itself, so an excluded bound one above it would not
        // fit in an int.
        int top = Utils::Random(INT_MAX, INT_MAX - 1);
        EXPECT_TRUE(top == INT_MAX || top == INT_MAX - 1) << top;
    }
    Utils::Random(INT_MIN, INT_MAX); // the full range draws without overflow

    std::set<int> ones;
    std::set<bool> bools;
    for (int i = 0; i < 100; ++i) {
        ones.insert(Utils::RandomOne());
        bools.insert(Utils::RandomBool());
    }
    // Zero must never turn up: RandomOne gives a sign, not a number from -1 to 1.
    EXPECT_EQ(ones, (std::set<int>{-1, 1}));
    EXPECT_EQ(bools.size(), 2u);
}

TEST(UtilsRandom, UnduplicatedGivesDistinctNumbersOfTheRange) {
    engine::Random::InitState(11);
    // Ten numbers out of 1 to 10 use up the whole range, so the sorted result must equal the range
    // itself.
    std::vector<int> all = Utils::RandomUnduplicated(1, 10, 10);
    std::vector<int> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(10);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(all, expected); // shuffled (this seed does not give the identity)

    std::vector<int> three = Utils::RandomUnduplicated(-5, 5, 3);
    EXPECT_EQ(std::set<int>(three.begin(), three.end()).size(), 3u);
    for (int n : three)
        EXPECT_TRUE(n >= -5 && n <= 5) << n;
}

TEST(UtilsRandom, UnduplicatedAskedForTooManyLogsAndGivesTheWholeRange) {
    // The message asked for below goes through Dbg, which must be let through first.
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
    ErrorLines errors;
    std::vector<int> got = Utils::RandomUnduplicated(1, 3, 5);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(errors.Has("UnduplicatedRandom error! num Count doesn't enought"));
    // Reversed bounds are not swapped here as they are in Random: 5 to 1 is an empty range and
    // gives no numbers.
    EXPECT_TRUE(Utils::RandomUnduplicated(5, 1, 1).empty());
}

TEST(UtilsRandom, GetRandomNumTakesItemsOutOfTheList) {
    std::vector<int> origin{10, 20, 30, 40, 50, 60};
    const std::vector<int> before = origin;
    std::vector<int> taken = Utils::GetRandomNum(origin, 4, 0);
    EXPECT_EQ(taken.size(), 4u);
    EXPECT_EQ(origin.size(), 2u);
    std::vector<int> together = taken;
    together.insert(together.end(), origin.begin(), origin.end());
    // This form of is_permutation reads as many items from the original list as the joined one
    // holds, here 4 + 2 = 6. Together with the sizes it shows that items were moved, neither lost
    // nor doubled.
    EXPECT_TRUE(std::is_permutation(together.begin(), together.end(), before.begin()));
}

TEST(UtilsRandom, GetRandomNumReseedsTheSharedGeneratorOnlyForAPositiveSeed) {
    // Seed above 0: the draw and every later shared draw follow from it.
    std::vector<int> a{1, 2, 3, 4, 5}, b{1, 2, 3, 4, 5};
    // The two runs start from different seeds, 1 and 2, so equal results can only come from the 99
    // passed in.
    engine::Random::InitState(1);
    std::vector<int> first = Utils::GetRandomNum(a, 3, 99);
    int afterFirst = engine::Random::Range(0, 1000000);
    engine::Random::InitState(2);
    std::vector<int> second = Utils::GetRandomNum(b, 3, 99);
    EXPECT_EQ(first, second);
    EXPECT_EQ(engine::Random::Range(0, 1000000), afterFirst);

    // Seed 0 or below: the shared generator goes on from where it stood.
    for (int seed : {0, -7}) {
        std::vector<int> list{1, 2, 3, 4, 5};
        engine::Random::InitState(5);
        // Repeats by hand the draws that taking two of five items costs: one per item, bounded by
        // the number still in the list, 5 and then 4. The draw after them must match the one after
        // GetRandomNum, so a change in how many draws it makes shows up here.
        engine::Random::Range(0, 5);
        engine::Random::Range(0, 4);
        int expectedNext = engine::Random::Range(0, 1000000);
        engine::Random::InitState(5);
        Utils::GetRandomNum(list, 2, seed);
        EXPECT_EQ(engine::Random::Range(0, 1000000), expectedNext) << seed;
    }
}

TEST(UtilsRandom, GetRandomNumAskedForTooManyWritesTheEngineLogAndGivesEverything) {
    // The message goes to the engine's log directly, so it is there even when Dbg is silenced.
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    ErrorLines errors;
    std::vector<int> origin{1, 2, 3};
    std::vector<int> taken = Utils::GetRandomNum(origin, 5, 0);
    // Also asks for too many, three out of two, but its message goes through Dbg and is silenced.
    // The list below therefore holds the one line of GetRandomNum.
    Utils::RandomUnduplicated(1, 2, 3);
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(origin.empty());
    EXPECT_EQ(errors.lines, (std::vector<std::string>{"originList Count is not enough"}));
}

// Puts the offset and the clock back after each test, even one that stopped at a failure, as later
// tests share them.
class UtilsCounters : public ::testing::Test {
protected:
    void TearDown() override {
        engine::Clock::SetManualUtcOffsetMinutes(0);
        engine::Clock::UseSystem();
    }
};

TEST_F(UtilsCounters, ReadTheDevicesLocalDate) {
    // 2024-03-01 23:30 UTC is already 2024-03-02 00:30 on a device one hour east.
    engine::Clock::SetManual(1709335800000);
    engine::Clock::SetManualUtcOffsetMinutes(0);
    EXPECT_EQ(Utils::DaySince1970(), 19783);
    // Months count from 1 for January 1970: 54 years of 12 make 648, and March adds 3.
    EXPECT_EQ(Utils::MonthSince1970(), 651);
    engine::Clock::SetManualUtcOffsetMinutes(60);
    EXPECT_EQ(Utils::DaySince1970(), 19784);
    EXPECT_EQ(Utils::MonthSince1970(), 651);
    // Thirty days earlier is February 1, 00:30 on the device but still January 31, 23:30 in UTC.
    // Getting 650 and not 649 shows that the month follows the local date too.
    engine::Clock::SetManual(1709335800000 - 24LL * 3600 * 1000 * 30); // early February
    EXPECT_EQ(Utils::MonthSince1970(), 650);
}
