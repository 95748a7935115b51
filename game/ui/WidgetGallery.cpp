/*
 * Runs a demonstration window of UI widgets. WidgetGallery's routine goes through the start-up
 * steps, waits for the bundles and opens the window by name. The window poses its samples and
 * starts the typewriter and the guide mask, whose callbacks set a timer that plays them again,
 * while Update brings up the tips in turn. Those callbacks and timers hold an engine::Ref to the
 * window and test it first, because the window may be gone by the time they run.
 */
#include "game/ui/WidgetGallery.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/ui/Text.h"
#include "game/flow/GameEntry.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/foundation/TimerManager.h"
#include "game/localization/LanguageData.h"
#include "game/localization/LanguageFields.h"
#include "game/platform/PlatformController.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITipsManager.h"

TRAYFALL_COMPONENT(GalleryLanguageText) {
    type.Field("language", &GalleryLanguageText::language)
        .Field("key", &GalleryLanguageText::key)
        .Field("suffix", &GalleryLanguageText::suffix);
}

TRAYFALL_COMPONENT(WidgetGalleryWindow) {
    type.Field("pressedSample", &WidgetGalleryWindow::pressedSample)
        .Field("hoverSample", &WidgetGalleryWindow::hoverSample)
        .Field("buttons", &WidgetGalleryWindow::buttons)
        .Field("typewriter", &WidgetGalleryWindow::typewriter)
        .Field("typewriterKey", &WidgetGalleryWindow::typewriterKey)
        .Field("guideMask", &WidgetGalleryWindow::guideMask)
        .Field("guideTarget", &WidgetGalleryWindow::guideTarget)
        .Field("tipKeys", &WidgetGalleryWindow::tipKeys)
        .Field("replaySeconds", &WidgetGalleryWindow::replaySeconds);
}

TRAYFALL_COMPONENT(WidgetGallery) {}

// ---- GalleryLanguageText -------------------------------------------------------------------

void GalleryLanguageText::OnEnable() {
    auto* text = GetComponent<engine::Text>();
    if (!text)
        return;
    const auto& rows = LanguageData::LanguageInfoDic();
    auto it = rows.find(key);
    // An unknown key is shown as it is, suffix included, so a missing row is visible on screen:
    // key "abc" with suffix ":" reads "abc:".
    if (it == rows.end()) {
        text->text = key + suffix;
        return;
    }
    const std::string& own = LanguageData::Column(it->second, language);
    // A row with an empty cell for this language falls back to its English text; the suffix is
    // added either way.
    text->text = (own.empty() ? it->second.English : own) + suffix;
}

// ---- WidgetGalleryWindow -------------------------------------------------------------------

void WidgetGalleryWindow::Start() {
    // Hooked up here rather than in RefreshDisplay, so that refreshing the window again does not
    // stack a second listener on a button. Empty slots in the list are skipped.
    for (const auto& ref : buttons) {
        engine::Button* button = ref.Get();
        if (!button)
            continue;
        ButtonExtension::AddListener(button, [] { UITipsManager::Instance()->Show("奖励已发放"); });
    }
}

void WidgetGalleryWindow::RefreshDisplay() {
    // The pressed sample shows its pressed sprite at its pressed scale, the hover sample its
    // hover scale: the looks a finger or a mouse would give them.
    if (SelectableScale* s = pressedSample.Get()) {
        s->ScaleTo({s->shrinkScale, s->shrinkScale, 1}, 0);
        // The sprite is swapped only when the button's target graphic is an Image; otherwise the
        // sample shows the scale alone.
        if (auto* button = s->GetComponent<engine::Button>())
            if (auto* image = dynamic_cast<engine::Image*>(button->targetGraphic.Get()))
                image->overrideSprite = button->spriteState.pressedSprite;
    }
    if (SelectableScale* s = hoverSample.Get())
        s->ScaleTo({s->magnifyScale, s->magnifyScale, 1}, 0);
    Type();
    Guide();
}

// One round of the typewriter. The callback given to Show leads back here through PlayAgainLater,
// which is what makes it loop.
void WidgetGalleryWindow::Type() {
    TypewriterEffect* t = typewriter.Get();
    if (!t)
        return;
    engine::Ref<WidgetGalleryWindow> self(this);
    t->Show(
        LanguageData::GetLocalization(typewriterKey),
        [self] {
            if (self)
                self->PlayAgainLater(&WidgetGalleryWindow::Type);
        },
        12);
}

void WidgetGalleryWindow::Guide() {
    UIGuideMask* mask = guideMask.Get();
    // Without a mask or a target no round starts, and so no timer is set either.
    if (!mask || !guideTarget)
        return;
    engine::Ref<WidgetGalleryWindow> self(this);
    mask->circleRadius = 0; // each round opens from the mask's own corners
    mask->Show(guideTarget.Get(), [self] {
        if (self)
            self->PlayAgainLater(&WidgetGalleryWindow::Guide);
    });
}

// Takes the round to replay as a member pointer, so Type and Guide share one timer path and the
// same checks.
void WidgetGalleryWindow::PlayAgainLater(void (WidgetGalleryWindow::*play)()) {
    engine::Ref<WidgetGalleryWindow> self(this);
    TimerManager::Instance()->AddTimer(
        replaySeconds,
        [self, play] {
            // Two ways for the loop to end: the window was destroyed during the wait, or it is no
            // longer shown. In both cases no new timer follows; a later RefreshDisplay starts the
            // rounds afresh.
            if (self && self->IsShow())
                (self.Get()->*play)();
        },
        1);
}

void WidgetGalleryWindow::Update() {
    // The next tip waits while tip_ still holds one. The test for an empty list also keeps the
    // remainder below from dividing by zero.
    if (tipKeys.empty() || tip_)
        return;
    // The counter keeps growing and the remainder wraps it: with 3 keys the picks run 0, 1, 2, 0.
    tip_ = UITipsManager::Instance()->Show(tipKeys[nextTip_++ % tipKeys.size()]);
}

// ---- WidgetGallery -------------------------------------------------------------------------

void WidgetGallery::Start() {
    StartRoutine(OpenRoutine());
}

void WidgetGallery::Report(const std::string& what) {
    if (onProgress)
        onProgress(what);
}

engine::Routine WidgetGallery::OpenRoutine() {
    co_await engine::EndOfFrame();
    // What the boot does before any window opens: the host, the text faces, the click hooks.
    PlatformController::Init();
    LanguageData::ApplyTextLanguage();
    GameEntry::InstallClickVibratorHook();
    GameEntry::InstallClickSoundHook();
    Report("texts in " + LanguageData::TextLanguageCode(LanguageData::CurLanguage()) +
           "; buttons click with sound and vibration");
    AssetBundleManager::Instance()->Load();
    // Looks again once per frame until the bundles are ready. The window may have to be loaded
    // from the window bundle, so ShowWindow must not come before this.
    while (!AssetBundleManager::Instance()->IsInited())
        co_await engine::EndOfFrame();
    Report("bundles open");
    UIFrameWork::UIManager::Instance()->ShowWindow("WidgetGalleryWindow");
    // ShowWindow returns nothing, so whether the window really opened is asked separately.
    opened_ = UIFrameWork::UIManager::Instance()->IsShowWindow("WidgetGalleryWindow");
    Report(opened_ ? "gallery shown" : "the window bundle has no gallery");
}
