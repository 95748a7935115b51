// A run with a small text table of our own among the resources and a device locale the test
// picks, with the game's log captured.
#pragma once

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/io/Resources.h"
#include "game/foundation/Dbg.h"
#include "game/localization/LanguageData.h"
#include "game/platform/PlatformController.h"
#include "game/tables/XlsxJsonStructureLoader.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class LocalizationTest : public ::testing::Test {
protected:
    LocalizationTest() {
        namespace fs = std::filesystem;
        // The level is shared by all tests, and another may have left it silenced; Errors() needs
        // the lines to get through.
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        // The process id keeps test processes that run side by side out of each other's folders.
        // Whatever an earlier run left under the same name is removed first.
        root = fs::temp_directory_path() / ("trayfall-l10n-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Jsons");
        savedRoot = engine::Resources::Root();
        engine::Resources::SetRoot(root);
        WriteTexts(R"([
            {"Key": "关卡", "English": "Level", "Japanese": "レベル", "Korean": "레벨",
             "SimplifiedChinese": "关卡", "TraditionalChinese": "關卡", "Russian": "Уровень"},
            {"Key": "level", "English": "Level {0}", "Japanese": "レベル{0}"},
            {"Key": "no-japanese", "English": "Coins", "Japanese": "", "Korean": "코인"},
            {"Key": "english-only", "English": "Only English"},
            {"Key": "no-texts"},
            {"Key": "empty-texts", "English": "", "Japanese": "", "Korean": ""},
            {"Key": "braces", "English": "{{0}} is {0}"},
            {"Key": "padded", "English": "[{0,3}|{0,-3}|{0:N2}]"},
            {"Key": "unclosed", "English": "Level {0"},
            {"Key": "lone-close", "English": "Win } now"},
            {"Key": "second-argument", "English": "{0} of {1}"}])");
        // Must come before SetLocale, because it clears the locale as well.
        ResetRun();
        SetLocale("en_US");
    }
    // Forgets the run's state first, then points the resources back at the old root, and only then
    // deletes the folder, so the root never names a folder that is gone.
    ~LocalizationTest() override {
        ResetRun();
        engine::Resources::SetRoot(savedRoot);
        std::filesystem::remove_all(root);
    }

    // A new run: no table read yet, no host, no locale fetched.
    static void ResetRun() {
        engine::host::HostTransport::Reset();
        PlatformController::Reset();
        LanguageData::Reset();
    }
    // The locale as the host reported it at start (it is fetched once per run).
    static void SetLocale(const std::string& languageAndCountry) {
        // Fills in the value that would otherwise be fetched, so no host is needed.
        PlatformController::LanguageAndCountry = languageAndCountry;
    }
    std::filesystem::path TableFile() const {
        std::string name = XlsxJsonStructureLoader::ResourceName("LanguageInfo");
        // Resource names use backslashes, which do not separate folders on this platform.
        std::replace(name.begin(), name.end(), '\\', '/');
        return root / (name + ".txt");
    }
    void WriteTexts(const std::string& rows) {
        // Wraps the rows as {"data":[...]} and enciphers them, the form the loader reads. The
        // stream is a temporary, so the file is flushed and closed at the end of this statement,
        // before Refresh looks at the folder.
        std::ofstream(TableFile(), std::ios::binary | std::ios::trunc)
            << XlsxJsonStructureLoader::Encipher(R"({"data":)" + rows + "}");
        engine::Resources::Refresh();
        // Drops the table read before, so that the next lookup sees the new rows.
        LanguageData::Reset();
    }
    // The error lines without their time-stamp heads.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const auto& line : log.errors) {
            // Cuts after the first "] ", and only when the line opens with a bracket: "[time]
            // text" becomes "text", and a line with no head stays whole.
            size_t end = line.find("] ");
            out.push_back(line.rfind('[', 0) == 0 && end != std::string::npos ? line.substr(end + 2) : line);
        }
        return out;
    }

    engine::Runtime rt;
    LogCapture log;
    std::filesystem::path root, savedRoot;
};
