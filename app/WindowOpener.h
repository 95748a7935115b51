// The developer option --open-window NAME: once the boot has run, the bundles are open and the
// server's time is known, it signs in (login with the stored token, else a registration that does
// not wait for the install attribution), puts the loading screen away and opens the named window
// through the window manager, so a window can be looked at (and photographed) without the screens
// that lead to it. ChestOpenWindow is opened with the next star chest.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

#include <functional>
#include <string>

class WindowOpener : public engine::Component {
public:
    std::string windowName;
    // Told what the opener is doing (the program prints it).
    std::function<void(const std::string&)> onProgress;

    std::string TypeName() const override { return "WindowOpener"; }
    void Start() override;
    bool Opened() const { return opened_; }

private:
    engine::Routine OpenRoutine();
    void SignIn();
    void Open();
    void Report(const std::string& what);
    bool signedIn_ = false;
    bool opened_ = false;
};
