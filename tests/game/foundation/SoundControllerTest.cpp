/*
 * Runs SoundController on a resource folder of its own, with frames of fixed length, so that
 * playing times can be checked closely. An effect number leads through the sound table to a clip,
 * which plays on an AudioSource taken from audioSourcePool. The source is listed in
 * playingAudioSources until its time has passed or it is stopped, and then returns to the pool;
 * music has a separate source. Switches live in PlayerPrefs and clips in the ResourceManager
 * cache, so SetUp() prepares both before a test first asks for the controller.
 */
#include "game/foundation/SoundController.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ResourceManager.h"
#include "game/tables/XlsxJsonStructureLoader.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Wav.h"
#include "engine/core/Runtime.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using engine::AudioSource;
using engine::PlayerPrefs;
namespace fs = std::filesystem;

namespace {

// A resource folder of its own: a sound table and silent clips of known lengths, frames of 0.05 s.
class SoundControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("trayfall-sound-" + std::to_string(::getpid()));
        // Removes leftovers of an aborted run that happened to have the same process id.
        fs::remove_all(root);
        fs::create_directories(root / "Sounds");
        // number, clip, delay, length of the clip (0: no clip file)
        WriteTable({{SoundType::BGMain, "BGMain", 0, 4.0f},
                    {SoundType::Click, "Click", 0, 0.5f},
                    {SoundType::PassLevel, "PassLevel", 0.2f, 0.5f},
                    {SoundType::CountDown, "CountDown", 0, 0.3f},
                    {SoundType::Freezen, "Freezen", 0, 1.0f},
                    {SoundType::OpenBox, "Missing", 0, 0}});
        // The old root must be read before it is replaced, since TearDown() puts it back.
        savedRoot = engine::Resources::Root();
        engine::Resources::SetRoot(root);
        // Without this, a name such as Sounds\Click could be answered with a clip cached under
        // another root.
        ResourceManager::ht.clear();
        // Keeps the switches out of the stored preferences; the tests rely on starting without
        // either key.
        PlayerPrefs::UseInMemory();
        savedLevel = Dbg::DebugLevel();
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        // The times used below are multiples of a frame: RunFor(0.45) is nine frames, and a
        // further 0.05 is one more.
        rt.SetManualDelta(0.05f);
    }
    void TearDown() override {
        Dbg::SetDebugLevel(savedLevel);
        // Clips cached from this folder must not outlive it.
        ResourceManager::ht.clear();
        engine::Resources::SetRoot(savedRoot);
        fs::remove_all(root);
    }

    // The length is not written to the table, so the controller can learn it only from the clip
    // itself.
    struct Row {
        int id;
        std::string name;
        float delay, length;
    };
    // Writes the table in the enciphered form its loader reads, along with one silent clip for
    // each row that has a length.
    void WriteTable(const std::vector<Row>& rows) {
        nlohmann::json data = nlohmann::json::array();
        for (auto& r : rows) {
            // Paths in the table use a backslash and no extension, while the file on disk is
            // Sounds/<name>.wav.
            data.push_back({{"id", r.id}, {"filePath", "Sounds\\" + r.name}, {"delayTime", r.delay}});
            if (r.length <= 0)
                continue;
            // Mono at 8000 samples per second: a length of 0.5 s gives 4000 zero samples.
            auto bytes = engine::Wav::Encode(std::vector<int16_t>(static_cast<size_t>(r.length * 8000), 0), 1, 8000);
            // The stream is a temporary, so the file is closed and complete at the end of the
            // statement.
            std::ofstream(root / "Sounds" / (r.name + ".wav"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        std::string name = XlsxJsonStructureLoader::ResourceName("SoundInfo");
        // The resource name starts with "Jsons\", which is not a folder separator on every
        // platform, so that part is cut off and joined as a path.
        fs::path file = root / "Jsons" / name.substr(std::string("Jsons\\").size());
        // Also creates the Jsons folder, which SetUp() does not make.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            << XlsxJsonStructureLoader::Encipher(nlohmann::json{{"data", data}}.dump());
    }

    engine::Runtime rt;
    LogCapture log;
    fs::path root, savedRoot;
    Dbg::DEBUGLEVEL savedLevel{};
};

TEST_F(SoundControllerTest, EffectsOffReturnNoneWithoutTakingAPooledSource) {
    SoundController* sc = SoundController::Instance();
    // Music is started first to show that the switch for effects leaves it alone.
    sc->PlayMusic();
    sc->SetIsSoundOn(false);
    EXPECT_EQ(PlayerPrefs::GetInt("IsSoundOn", 1), 0);
    // Callers must expect null. The switch is checked before a source is taken, so the pool stays
    // empty.
    EXPECT_EQ(sc->PlaySound(SoundType::Click, false, 1), nullptr);
    EXPECT_EQ(sc->audioSourcePool.CountAll(), 0);
    EXPECT_TRUE(sc->playingAudioSources.empty());
    EXPECT_TRUE(sc->musicAudioSource->IsPlaying());
}

TEST_F(SoundControllerTest, MusicSwitchStartsFromTheBeginningAndPauses) {
    // Stored before the controller exists, so it starts with its music switched off.
    PlayerPrefs::SetInt("IsMusicOn", 0);
    SoundController* sc = SoundController::Instance();
    sc->PlayMusic();
    EXPECT_FALSE(sc->musicAudioSource->IsPlaying());
    // PlayMusic() made no sound while the switch was off; turning it on starts the music without
    // another call.
    sc->SetIsMusicOn(true);
    EXPECT_EQ(PlayerPrefs::GetInt("IsMusicOn", 0), 1);
    ASSERT_TRUE(sc->musicAudioSource->IsPlaying());
    EXPECT_EQ(sc->musicAudioSource->Clip(), sc->GetAudioClip(SoundType::BGMain));
    EXPECT_TRUE(sc->musicAudioSource->Loop());
    rt.RunFor(1.0);
    sc->SetIsMusicOn(false);
    EXPECT_EQ(sc->musicAudioSource->GetState(), AudioSource::State::Paused);
    EXPECT_NEAR(sc->musicAudioSource->Time(), 1.0f, 1e-3f);
    rt.RunFor(0.5);
    sc->SetIsMusicOn(true);
    EXPECT_TRUE(sc->musicAudioSource->IsPlaying());
    // Pausing kept the position at 1.0 s, but switching on again does not resume there: it starts
    // over.
    EXPECT_FLOAT_EQ(sc->musicAudioSource->Time(), 0);
}

TEST_F(SoundControllerTest, SettingASwitchToItsValueStoresNothingAndKeepsTheMusic) {
    SoundController* sc = SoundController::Instance();
    sc->PlayMusic();
    rt.RunFor(1.0);
    // Both switches are on by default. Setting the value they already have must return early:
    // otherwise a key would appear, or the music would jump back to 0.
    sc->SetIsMusicOn(true);
    sc->SetIsSoundOn(true);
    EXPECT_FALSE(PlayerPrefs::HasKey("IsMusicOn"));
    EXPECT_FALSE(PlayerPrefs::HasKey("IsSoundOn"));
    EXPECT_NEAR(sc->musicAudioSource->Time(), 1.0f, 1e-3f);
    PlayerPrefs::SetInt("IsSoundOn", 7); // any value but 1 is off
    EXPECT_FALSE(sc->IsSoundOn());
}

TEST_F(SoundControllerTest, ASwitchStoredAsTextIsRefusedNotReadAsOn) {
    PlayerPrefs::SetString("IsMusicOn", "0");
    SoundController* sc = SoundController::Instance();
    try {
        // Reading the switch is what throws. Falling back to a default would hide the bad entry,
        // and taking any text as on would turn "0" into its opposite.
        sc->IsMusicOn();
        ADD_FAILURE() << "read as a switch";
    } catch (const PrefsFormatError& e) {
        EXPECT_STREQ(e.what(), "IntData::Value(): key \"IsMusicOn\" holds text \"0\", not an integer");
    }
    // The failed read leaves the stored text as it was.
    EXPECT_EQ(PlayerPrefs::GetString("IsMusicOn"), "0");
}

// The clip lasts 0.5 s and starts 0.2 s late, yet its source is released 0.5 s after the call, not
// 0.7 s. After 0.45 s it has played 0.25 s, and one frame later it is gone.
TEST_F(SoundControllerTest, DelayedEffectIsReleasedWhenItsLengthHasPassedSinceTheCall) {
    SoundController* sc = SoundController::Instance();
    AudioSource* s = sc->PlaySound(SoundType::PassLevel, false, 1);
    ASSERT_NE(s, nullptr);
    // The source is already taken from the pool while it waits for its start.
    EXPECT_EQ(s->GetState(), AudioSource::State::Delayed);
    rt.RunFor(0.45);
    EXPECT_EQ(sc->playingAudioSources.size(), 1u);
    EXPECT_NEAR(s->Time(), 0.25f, 1e-3f);
    rt.RunFor(0.05);
    EXPECT_TRUE(sc->playingAudioSources.empty());
    EXPECT_EQ(sc->audioSourcePool.CountInactive(), 1);
    EXPECT_FALSE(s->GetNode().ActiveSelf()); // the pool hides it, the delay cut its end
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(SoundControllerTest, TwoEffectsInOneFrameUseTwoSourcesAndBothReturnToThePool) {
    SoundController* sc = SoundController::Instance();
    AudioSource* a = sc->PlaySound(SoundType::Click, false, 1);
    AudioSource* b = sc->PlaySound(SoundType::CountDown, false, 1.5f);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_FLOAT_EQ(b->Pitch(), 1.5f);
    EXPECT_EQ(sc->audioSourcePool.CountActive(), 2);
    // As long as the longer of the two clips, so both timers have run out.
    rt.RunFor(0.5);
    EXPECT_TRUE(sc->playingAudioSources.empty());
    EXPECT_EQ(sc->audioSourcePool.CountInactive(), 2);
    EXPECT_EQ(sc->audioSourcePool.CountAll(), 2);
    // The next effect reuses a pooled source.
    EXPECT_TRUE(sc->PlaySound(SoundType::Click, false, 1));
    EXPECT_EQ(sc->audioSourcePool.CountAll(), 2);
}

TEST_F(SoundControllerTest, LoopingEffectRunsUntilStoppedAndCanBeFound) {
    SoundController* sc = SoundController::Instance();
    AudioSource* freeze = sc->PlaySound(SoundType::Freezen, true, 1);
    sc->PlaySound(SoundType::Click, false, 1);
    // Three times the length of the clip: a looping effect is not released by a timer, and whoever
    // started it has to stop it.
    rt.RunFor(3.0);
    EXPECT_EQ(sc->GetSound(SoundType::Freezen), freeze);
    // Only effects that are still playing are found; the click went back to the pool after 0.5 s.
    EXPECT_EQ(sc->GetSound(SoundType::Click), nullptr);
    EXPECT_TRUE(freeze->IsPlaying());
    sc->StopAudioSource(freeze);
    // The loop flag is cleared on return, or the next effect on this source would repeat without
    // end.
    EXPECT_FALSE(freeze->Loop());
    EXPECT_EQ(sc->GetSound(SoundType::Freezen), nullptr);
    EXPECT_EQ(sc->audioSourcePool.CountInactive(), 2);
    // A second release would make the pool log an error, which the empty error list below rules
    // out.
    sc->StopAudioSource(freeze); // already back: nothing happens
    sc->StopAudioSource(nullptr);
    EXPECT_EQ(sc->audioSourcePool.CountInactive(), 2);
    EXPECT_TRUE(log.errors.empty());
}

// An effect stopped early goes back to the pool at once; the timer of that effect must not
// release the source again while it plays the next effect.
TEST_F(SoundControllerTest, StoppedEffectsTimerDoesNotCutTheNextEffect) {
    SoundController* sc = SoundController::Instance();
    AudioSource* first = sc->PlaySound(SoundType::Click, false, 1);
    rt.RunFor(0.2);
    sc->StopAudioSource(first);
    AudioSource* next = sc->PlaySound(SoundType::Freezen, false, 1);
    // The test is meaningful only if the pool hands out the same source again, hence the ASSERT.
    ASSERT_EQ(next, first);
    rt.RunFor(0.4); // the first effect's 0.5 s have passed
    EXPECT_TRUE(next->IsPlaying());
    EXPECT_EQ(sc->playingAudioSources.size(), 1u);
    // Now 1.05 s after its start, the second effect has outlasted its own 1.0 s and is released by
    // its own timer.
    rt.RunFor(0.65);
    EXPECT_TRUE(sc->playingAudioSources.empty());
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(SoundControllerTest, UnknownNumbersAndMissingClipsAreLogged) {
    SoundController* sc = SoundController::Instance();
    // The number is looked up before a source is taken, so a failed call leaves the pool empty.
    EXPECT_EQ(sc->PlaySound(99, false, 1), nullptr);
    EXPECT_TRUE(log.HasError("soundInfoDic doesn't contains : 99"));
    EXPECT_EQ(sc->audioSourcePool.CountAll(), 0);
    EXPECT_EQ(sc->GetAudioClip(42), nullptr);
    EXPECT_TRUE(log.HasError("audioClipPaths doesn't contains soundType :42"));

    AudioSource* s = sc->PlaySound(SoundType::OpenBox, false, 1);
    // A row whose clip is missing still returns a source, so a result other than null does not
    // mean that a sound is heard. The source is back in the pool within two frames.
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(log.HasError("Resource not found Sounds\\Missing"));
    EXPECT_FALSE(s->IsPlaying());
    rt.RunFrames(2);
    EXPECT_TRUE(sc->playingAudioSources.empty());
}

// The boot silences the game's log; this one error goes to the engine's log all the same.
TEST_F(SoundControllerTest, AnUnknownEffectIsLoggedEvenWhenTheGameLogIsSilenced) {
    SoundController* sc = SoundController::Instance();
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    EXPECT_EQ(sc->PlaySound(99, false, 1), nullptr);
    ASSERT_EQ(log.errors.size(), 1u);
    // Compared as a whole: the line comes without the time head that Dbg puts in front, and the
    // count of one shows that it is not logged twice.
    EXPECT_EQ(log.errors[0], "soundInfoDic doesn't contains : 99");
    EXPECT_EQ(sc->GetAudioClip(42), nullptr);
    EXPECT_EQ(log.errors.size(), 1u) << "the clip lookup's error stays behind the game's log level";
}

TEST_F(SoundControllerTest, EachClipIsLoadedOnce) {
    SoundController* sc = SoundController::Instance();
    // Taken after the controller was created, so only later loads count. Four requests for the
    // clip follow, and just the first may load it.
    int before = ResourceManager::loadCount;
    auto clip = sc->GetAudioClip(SoundType::Click);
    sc->PlaySound(SoundType::Click, false, 1);
    sc->PlaySound(SoundType::Click, false, 1);
    EXPECT_EQ(sc->GetAudioClip(SoundType::Click), clip);
    EXPECT_EQ(ResourceManager::loadCount, before + 1);
    // The dictionary holds every row of the table, also the one without a clip file.
    EXPECT_EQ(sc->soundInfoDic.size(), 6u);
}

} // namespace
