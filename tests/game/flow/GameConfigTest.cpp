/*
 * Checks that GameConfig's tuning values fall back to defaults while the store is empty, and that
 * they are written to and read from PlayerPrefs under their own names.
 */
#include "game/flow/GameConfig.h"
#include "engine/io/Prefs.h"

#include <gtest/gtest.h>

using engine::PlayerPrefs;

TEST(GameConfig, TuningValuesHaveTheirDefaultsAndLiveInTheStoreUnderTheirNames) {
    PlayerPrefs::UseInMemory();
    EXPECT_EQ(GameConfig::moveToResultSpeed(), 50.0f);
    EXPECT_EQ(GameConfig::adjustResultSpeed(), 30.0f);
    EXPECT_EQ(GameConfig::offsetXTime(), 0.1f);
    EXPECT_EQ(GameConfig::resetXTime(), 0.2f);
    EXPECT_EQ(GameConfig::removeOffsetX(), 0.3f);
    // Reading a default must not store it, so five reads leave no entry.
    EXPECT_TRUE(PlayerPrefs::Store().Entries().empty());

    GameConfig::SetMoveToResultSpeed(64.0f);
    GameConfig::SetAdjustResultSpeed(31.5f);
    GameConfig::SetOffsetXTime(0.15f);
    GameConfig::SetRemoveOffsetX(0.25f);
    EXPECT_EQ(PlayerPrefs::GetFloat("moveToResultSpeed"), 64.0f);
    EXPECT_EQ(PlayerPrefs::GetFloat("adjustResultSpeed"), 31.5f);
    EXPECT_EQ(PlayerPrefs::GetFloat("offsetXTime"), 0.15f);
    EXPECT_EQ(PlayerPrefs::GetFloat("removeOffsetX"), 0.25f);
    // The getter returned 0.2 before; seeing 0.5 now shows it reads the store on each call.
    PlayerPrefs::SetFloat("resetXTime", 0.5f); // as the debug console or an earlier run left it
    EXPECT_EQ(GameConfig::resetXTime(), 0.5f);
    PlayerPrefs::Close();
}
