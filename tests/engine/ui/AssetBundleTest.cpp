// Bundles whose checksum is right but whose table lies: every one is refused with its reason, and
// none is read outside its bytes (the sanitizer build checks the last part).
#include "engine/ui/AssetBundle.h"
#include "engine/anim/SpriteAtlas.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace engine;

namespace {

template <class T> void Put(std::string& out, T v) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
}

// The bundle header with a table of `count` entries still to follow.
std::string Header(uint32_t count, const std::string& name = "") {
    std::string out = "TFAB";
    Put<uint32_t>(out, AssetBundle::Version);
    Put<uint16_t>(out, static_cast<uint16_t>(name.size()));
    out += name;
    Put<uint32_t>(out, count);
    return out;
}

std::string Entry(uint64_t offset, uint64_t size, const std::string& name = "A", uint32_t crc = 0) {
    std::string out;
    Put<uint8_t>(out, static_cast<uint8_t>(BundleEntryKind::Text));
    Put<uint16_t>(out, static_cast<uint16_t>(name.size()));
    out += name;
    Put<uint64_t>(out, offset);
    Put<uint64_t>(out, size);
    Put<uint32_t>(out, crc);
    return out;
}

// A crafted file passes the checksum: only the table's own checks stand between it and the reader.
std::string Sealed(std::string body) {
    Put<uint32_t>(body, AssetBundle::Crc32(body.data(), body.size()));
    return body;
}

struct CraftedCase {
    const char* name;
    std::string bytes;
    const char* error;
};
// Shown by its name in test output.
void PrintTo(const CraftedCase& c, std::ostream* os) {
    *os << c.name;
}

class CraftedBundle : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedBundle, IsRefusedWithItsReason) {
    std::string error;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(GetParam().bytes, &error));
    EXPECT_EQ(error, std::string("AssetBundle::LoadFromMemory(): ") + GetParam().error);
}

// The entry's last field (its checksum) would be the file's checksum: 37 bytes in all.
std::string TableIntoTheChecksum() {
    std::string entry = Entry(0, 0xFFFFFFFFull);
    return Sealed(Header(1) + entry.substr(0, entry.size() - 4));
}

INSTANTIATE_TEST_SUITE_P(
    AssetBundle, CraftedBundle,
    ::testing::Values(
        CraftedCase{"TableRunsIntoTheChecksum", TableIntoTheChecksum(), "the bundle's table is cut short"},
        CraftedCase{"NameRunsIntoTheChecksum", Sealed(Header(0).substr(0, 8) + std::string("\x08\x00", 2) + "abcdef"),
                    "the bundle's table is cut short"},
        CraftedCase{"CountBeyondTheBytes", Sealed(Header(0xFFFFFFFFu) + Entry(0, 0)),
                    "the bundle's table is cut short"},
        CraftedCase{"EntryOffsetPastTheData", Sealed(Header(1) + Entry(5, 1) + "abc"),
                    "entry \"A\" lies outside the bundle"},
        CraftedCase{"EntrySizePastTheData", Sealed(Header(1) + Entry(0, 4) + "abc"),
                    "entry \"A\" lies outside the bundle"},
        CraftedCase{"EntryOffsetAndSizeWrapAround", Sealed(Header(1) + Entry(~0ull, 2) + "abc"),
                    "entry \"A\" lies outside the bundle"},
        CraftedCase{"EntryReachesIntoTheChecksum", Sealed(Header(1) + Entry(1, 5) + "abc"),
                    "entry \"A\" lies outside the bundle"}),
    [](const ::testing::TestParamInfo<CraftedCase>& info) { return std::string(info.param.name); });

TEST(AssetBundle, AnEntryEndingAtTheChecksumIsRead) {
    std::string data = "abc";
    std::string bytes = Sealed(Header(1) + Entry(0, 3, "A", AssetBundle::Crc32(data.data(), 3)) + data);
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(bytes, &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("A")->Text(), "abc");
    bundle->Unload();
}

TEST(AssetBundle, ASpriteTableNamingItsPictureWithANumberIsLoggedNotThrown) {
    LogCapture log;
    AssetBundle::Builder b("ui");
    b.Add(BundleEntryKind::SpriteTable, "Atlas", R"({"texture": 7, "sprites": []})");
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(b.Build(), &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_FALSE(bundle->LoadAsset<SpriteAtlas>("Atlas"));
    EXPECT_TRUE(
        log.HasError("AssetBundle::Decode(): bundle \"ui\": sprite table \"Atlas\" names the missing picture \"\""));
    bundle->Unload();
}

} // namespace
