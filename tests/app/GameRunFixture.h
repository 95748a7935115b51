// The whole program headless in a test, as `trayfall --data-dir D` runs it: a fresh data folder,
// the build's assets, and what each run leaves in the process cleared before the next.
#pragma once

#include "app/GameApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

class GameRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "trayfall-run-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        options.headless = true;
        options.dataDir = dir.string();
        options.assetsDir = TRAYFALL_ASSETS_DIR;
    }
    void TearDown() override {
        ClearRunState();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // One run of the program: its exit status, its output in `text`.
    int Run(std::string& text) {
        std::ostringstream out;
        int rc = RunGame(options, "trayfall", out);
        ClearRunState();
        text = out.str();
        return rc;
    }
    std::filesystem::path dir;
    AppOptions options;
};
