/*
 * Builds three small bundles in a temporary directory, lets AssetBundleManager load them from
 * there, and checks the flags, assets and log lines that result. A bundle's bytes go from
 * AssetBundle::Builder through BundleFile::InvertPrefix to disk, and the manager reads them back
 * while the fixture's Runtime runs frames. SetUp writes a good set, so a test removes or
 * overwrites files before it calls LoadAll. The debug level and the streaming path are static
 * state shared by the tests, so the fixture sets both anew each time. The inversion and the bundle
 * format are also tested alone, without a manager.
 */
#include "game/foundation/AssetBundleManager.h"
#include "engine/anim/AssetRef.h"
#include "engine/core/Runtime.h"
#include "engine/io/PrefabAsset.h"
#include "engine/render/Material.h"
#include "engine/ui/AssetBundle.h"
#include "game/foundation/Dbg.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

struct AssetBundleManagerTest : ::testing::Test {
    Runtime rt;
    LogCapture log;
    // The process id keeps test processes that run side by side out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("trayfall-bundles-" + std::to_string(::getpid()));

    void SetUp() override {
        // One test silences the game's log, so the level is set here rather than taken as it was
        // left.
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        fs::create_directories(dir);
        AssetBundleManager::streamingAssetsPath = dir;
        Write("ui", Bundle("ui", BundleEntryKind::Text, "Notes", "hello"));
        Write("windows", Bundle("windows", BundleEntryKind::Prefab, "SomeWindow", R"({"name": "SomeWindow"})"));
        Write("materials", Bundle("materials", BundleEntryKind::Material, "Materials/Glow",
                                  R"({"shader": "UI/Default", "floats": {"_Power": 2}})"));
    }
    void TearDown() override {
        AssetBundleManager::streamingAssetsPath.clear();
        fs::remove_all(dir);
    }
    // Returns the bundle's bytes before inversion; Write adds that step, so a test can damage the
    // bundle itself first.
    static std::string Bundle(const char* name, BundleEntryKind kind, const char* entry, const char* bytes) {
        AssetBundle::Builder b(name);
        b.Add(kind, entry, bytes);
        return b.Build();
    }
    // `bytes` is a copy because InvertPrefix works in place. With `invert` false the file holds
    // the bytes as built.
    void Write(const char* name, std::string bytes, bool invert = true) {
        if (invert)
            BundleFile::InvertPrefix(bytes);
        // The unnamed stream closes at the end of this statement, so the file is complete before a
        // load starts.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Load() is followed by 20 frames, in which the three loads take their turns; the flags are
    // read only after them.
    AssetBundleManager* LoadAll() {
        auto* m = AssetBundleManager::Instance();
        m->Load();
        rt.RunFrames(20);
        return m;
    }
};

} // namespace

TEST(BundleFileTest, OnlyThePrefixIsInvertedAndAShortFileWhole) {
    std::string longer(BundleFile::InvertedPrefixLength + 3, 'a');
    BundleFile::InvertPrefix(longer);
    // ~ promotes to int, so the cast brings the result back to a char: 'a' is 0x61 and becomes
    // 0x9E.
    EXPECT_EQ(longer[0], static_cast<char>(~'a'));
    EXPECT_EQ(longer[BundleFile::InvertedPrefixLength - 1], static_cast<char>(~'a'));
    EXPECT_EQ(longer.substr(BundleFile::InvertedPrefixLength), "aaa");
    std::string shorter = "xyz";
    BundleFile::InvertPrefix(shorter);
    EXPECT_EQ(shorter, std::string({static_cast<char>(~'x'), static_cast<char>(~'y'), static_cast<char>(~'z')}));
    // Inverting twice gives the original back, so one function serves both writing and reading.
    BundleFile::InvertPrefix(shorter);
    EXPECT_EQ(shorter, "xyz");
}

TEST_F(AssetBundleManagerTest, LoadsTheThreeBundlesOneAfterAnother) {
    auto* m = LoadAll();
    EXPECT_TRUE(m->IsInited());
    ASSERT_TRUE(m->windowBundle);
    EXPECT_TRUE(m->windowBundle->LoadAsset<PrefabAsset>("SomeWindow"));
    auto glow = AssetLookup::Find<Material>("Materials/Glow");
    ASSERT_TRUE(glow) << "the materials bundle stays open";
    EXPECT_FLOAT_EQ(glow->GetFloat("_Power"), 2);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(AssetBundleManagerTest, AMissingFileLogsItsErrorAndLeavesItsFlagUnset) {
    // The first and the last file go and "windows" stays, which shows that a failure does not stop
    // the loads after it.
    fs::remove(dir / "ui");
    fs::remove(dir / "materials");
    auto* m = LoadAll();
    EXPECT_FALSE(m->isUIInited);
    EXPECT_TRUE(m->isWindowsInited);
    EXPECT_FALSE(m->isMaterialsInited);
    EXPECT_FALSE(m->IsInited());
    EXPECT_TRUE(log.HasError("uiKivoWebRequest load error,error is :"));
    EXPECT_TRUE(log.HasError("materialsKivoWebRequest load error,error is :"));
    EXPECT_EQ(m->failedFile, (dir / "ui").string()) << "the first file that failed";
    // rfind(text, 0) == 0 means "starts with": the reason after the colon is left open.
    EXPECT_EQ(m->failure.rfind("the asset bundle " + (dir / "ui").string() + " cannot be read: ", 0), 0u) << m->failure;
}

TEST_F(AssetBundleManagerTest, ADamagedBundleIsLoggedAndLeavesItsFlagUnset) {
    std::string bytes = Bundle("windows", BundleEntryKind::Prefab, "SomeWindow", R"({"name": "SomeWindow"})");
    // One byte changes while the length stays, so the file is still read and the failure comes
    // from opening it.
    bytes[bytes.size() / 2] ^= 0x5A;
    Write("windows", bytes);
    Write("materials", Bundle("materials", BundleEntryKind::Text, "x", "y"), false); // stored without inversion
    auto* m = LoadAll();
    EXPECT_TRUE(m->isUIInited);
    EXPECT_FALSE(m->isWindowsInited);
    EXPECT_FALSE(m->windowBundle);
    EXPECT_FALSE(m->isMaterialsInited);
    EXPECT_TRUE(log.HasError("the \"windows\" bundle cannot be opened: AssetBundle::LoadFromMemory(): "));
    EXPECT_TRUE(
        log.HasError("the \"materials\" bundle cannot be opened: AssetBundle::LoadFromMemory(): not an asset bundle"));
    EXPECT_EQ(m->failedFile, (dir / "windows").string());
    EXPECT_EQ(m->failure.rfind("the asset bundle " + (dir / "windows").string() +
                                   " cannot be opened: AssetBundle::LoadFromMemory(): ",
                               0),
              0u)
        << m->failure;
}

// The boot silences the game's log before the bundles load: their errors still reach the engine's log.
TEST_F(AssetBundleManagerTest, ReadAndOpenErrorsAreLoggedEvenWhenTheGameLogIsSilenced) {
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    fs::remove(dir / "ui");
    // Write inverts this text and the manager inverts it back, so the opener sees "not a bundle"
    // itself.
    Write("windows", "not a bundle");
    fs::remove(dir / "materials");
    auto* m = LoadAll();
    EXPECT_FALSE(m->isUIInited || m->isWindowsInited || m->isMaterialsInited);
    EXPECT_TRUE(log.HasError("uiKivoWebRequest load error,error is :"));
    EXPECT_TRUE(
        log.HasError("the \"windows\" bundle cannot be opened: AssetBundle::LoadFromMemory(): not an asset bundle"));
    EXPECT_TRUE(log.HasError("materialsKivoWebRequest load error,error is :"));
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
}

TEST(AssetBundleTest, EveryDamageIsCaughtBeforeTheBundleOpens) {
    AssetBundle::Builder b("ui");
    b.Add(BundleEntryKind::Text, "A", "first");
    b.Add(BundleEntryKind::Text, "B", std::string(100, 'b'));
    std::string good = b.Build();
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(good, &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->Name(), "ui");
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("B")->Text(), std::string(100, 'b'));
    EXPECT_FALSE(bundle->LoadAsset<PrefabAsset>("B")) << "of another kind";
    bundle->Unload();
    EXPECT_FALSE(AssetLookup::Find<TextAsset>("A")) << "an unloaded bundle is no longer searched";

    struct Case {
        std::string bytes;
        const char* error;
    };
    std::string cut = good.substr(0, good.size() - 10);
    // A single flipped bit, 20 bytes before the end, must be enough to break the checksum.
    std::string flipped = good;
    flipped[good.size() - 20] ^= 1;
    // The first two inputs are refused as no bundle at all; the other two begin like a good one
    // and fail at the checksum. These bytes go straight to LoadFromMemory, so none are inverted.
    for (const Case& c : {Case{"", "not an asset bundle"}, Case{"PK\x03\x04 zip file", "not an asset bundle"},
                          Case{cut, "the bundle is damaged (checksum mismatch)"},
                          Case{flipped, "the bundle is damaged (checksum mismatch)"}}) {
        EXPECT_FALSE(AssetBundle::LoadFromMemory(c.bytes, &error));
        EXPECT_EQ(error, std::string("AssetBundle::LoadFromMemory(): ") + c.error);
    }
}
