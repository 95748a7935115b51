// A test of the tables the build ships: the resources point at the shipped assets and the tables
// load fresh, as the game loads them; afterwards both go back to what they were.
#pragma once

#include "engine/io/Resources.h"
#include "game/tables/GameData.h"

#include <gtest/gtest.h>

#include <filesystem>

class ShippedTablesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        savedRoot_ = engine::Resources::Root();
        engine::Resources::SetRoot(std::filesystem::path(TRAYFALL_ASSETS_DIR) / "Resources");
        GameData::Unload();
    }
    void TearDown() override {
        GameData::Unload();
        engine::Resources::SetRoot(savedRoot_);
    }

private:
    std::filesystem::path savedRoot_;
};
