// The widget gallery: every widget of the style kit in its states on one page, with texts in the
// six languages the game selects. `trayfall --gallery` shows it instead of the game (README); a
// screenshot of it is docs/widget-gallery.png. The page is the window "WidgetGalleryWindow" of
// the window bundle; WidgetGallery opens it the way the boot opens the loading screen.
#pragma once

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "game/foundation/Singletons.h"
#include "game/localization/Language.h"
#include "game/ui/SelectableScale.h"
#include "game/ui/Tips.h"
#include "game/ui/TypewriterEffect.h"
#include "game/ui/UIBaseWindow.h"
#include "game/ui/UIGuideMask.h"

#include <functional>
#include <string>
#include <vector>

// A label in a language of its own rather than the device's: the text of `key` in `language`
// (English when that cell is empty), then `suffix`.
class GalleryLanguageText : public engine::Component {
public:
    Language language = Language::English;
    std::string key;
    std::string suffix;

    std::string TypeName() const override { return "GalleryLanguageText"; }
    void OnEnable() override;
};

class WidgetGalleryWindow : public UIFrameWork::UIBaseWindow {
public:
    // Held in their pressed and hovered looks; clicks on every sample button show a tip.
    engine::Ref<SelectableScale> pressedSample;
    engine::Ref<SelectableScale> hoverSample;
    std::vector<engine::Ref<engine::Button>> buttons;
    engine::Ref<TypewriterEffect> typewriter;
    std::string typewriterKey;
    engine::Ref<UIGuideMask> guideMask;
    engine::Ref<engine::Node> guideTarget;
    // Shown one after the other through the scene's tips, so one is always on its way.
    std::vector<std::string> tipKeys;
    float replaySeconds = 2.5f; // pause before the typewriter and the guide play again

    std::string TypeName() const override { return "WidgetGalleryWindow"; }
    void Start() override;
    void RefreshDisplay() override;
    void Update() override;

private:
    void Type();
    void Guide();
    // `play` once more after `replaySeconds` of device time, while the gallery is still shown.
    void PlayAgainLater(void (WidgetGalleryWindow::*play)());
    engine::Ref<Tips> tip_;
    size_t nextTip_ = 0;
};

class WidgetGallery : public SingletonComponent<WidgetGallery> {
public:
    // Told what the gallery is doing (the program prints it).
    static inline std::function<void(const std::string&)> onProgress;

    std::string TypeName() const override { return "WidgetGallery"; }
    void Start() override;
    bool Opened() const { return opened_; }

private:
    engine::Routine OpenRoutine();
    void Report(const std::string& what);
    bool opened_ = false;
};
