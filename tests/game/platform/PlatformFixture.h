// A run of the game with a scripted host behind the bridge: fresh platform state, an in-memory
// preference store, and the game's log open at its most verbose.
#pragma once

#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/host/ScriptedHost.h"
#include "engine/io/Prefs.h"
#include "game/foundation/Dbg.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformController.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using engine::host::ToText;

inline void ResetPlatformState() {
    engine::host::HostTransport::Reset();
    AdController::Reset();
    AnalysisController::Reset();
    PlatformController::Reset();
}

class PlatformTest : public ::testing::Test {
protected:
    PlatformTest() {
        ResetPlatformState();
        engine::PlayerPrefs::UseInMemory();
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
    }
    ~PlatformTest() override {
        ResetPlatformState();
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
    }

    // The host publishes itself, then the boot's handshake creates the bridge.
    void StartWithHost() {
        host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
        PlatformController::Init();
    }
    // A callback from the host, delivered at the next frame.
    void Callback(const std::string& method, const std::string& argument = "") {
        engine::host::ScriptedHost::Send(CrossPlatform::CrossAndroid::ObjectName, method, argument);
        rt.RunFrames(1);
    }
    std::vector<std::string> LoggedEvents() const {
        std::vector<std::string> out;
        for (const auto& c : host->Calls())
            if (c.method == "logEvent")
                out.push_back(ToText(c.args[0]) + " " + ToText(c.args[1]));
        return out;
    }
    size_t InfoCount(const std::string& text) const {
        return std::count_if(log.infos.begin(), log.infos.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    engine::Runtime rt;
    LogCapture log;
    std::shared_ptr<engine::host::ScriptedHost> host;
};
