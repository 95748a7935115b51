/*
 * Keeps the registry of windows by name, makes missing ones from the window bundle and tracks
 * which are open. ShowWindow and HideWindow only find a window and call it; the window calls back
 * through OnOpenWindow, OnWindowShowed, OnCloseWindow and OnWindowHid, where the lists and masks
 * change and other windows are frozen, hidden or told. Loops over showWindows that call into
 * windows walk a copy, because those calls can change the list. The rest answers the back key,
 * fits the logical resolution and camera to the screen's shape, and builds skeleton nodes for new
 * windows.
 */
#include "game/ui/UIManager.h"

#include "engine/core/Input.h"
#include "engine/render/Camera.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/io/PrefabAsset.h"
#include "engine/render/Screen.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ExtensionsScene.h"
#include "game/ui/UIMaskManager.h"

#include <algorithm>

namespace UIFrameWork {

namespace {
template <class T> bool Contains(const std::vector<T>& v, const T& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}
// An item already in the list keeps its place; it does not move to the back, where Back() looks
// first.
template <class T> void AppendUnique(std::vector<T>& v, const T& x) {
    if (!Contains(v, x))
        v.push_back(x);
}
template <class T> void Remove(std::vector<T>& v, const T& x) {
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// Null for a node whose transform is a plain Transform.
engine::RectTransform* RectOf(engine::Node& n) {
    return dynamic_cast<engine::RectTransform*>(&n.GetTransform());
}
} // namespace

// The interface itself knows no class name, so this casts across to the component side of the
// object; a window that is no component gets the interface's name.
std::string WindowClassName(const UIIBaseWindow* window) {
    if (auto* c = dynamic_cast<const engine::Component*>(window))
        return c->TypeName();
    return "UIIBaseWindow";
}

// ---- registry ------------------------------------------------------------------------------

void UIManager::Init() {
    SingletonComponent<UIManager>::Init();
    FindWindows();
}

void UIManager::Start() {
    // Must come before ApplyStage, which hands the Stage computed here to the camera.
    ComputeResolution({static_cast<float>(engine::Screen::Width()), static_cast<float>(engine::Screen::Height())});
    ApplyStage();
}

void UIManager::FindWindows() {
    engine::Node* holder = windows.Get();
    if (!holder)
        return;
    // The children are gathered first because InitWindow moves each registered window to its
    // layer, which would shift the holder's child indices during the walk.
    std::vector<engine::Node*> children;
    for (size_t i = 0; i < holder->ChildCount(); ++i)
        children.push_back(holder->Child(i));
    for (engine::Node* child : children)
        if (auto* w = child->GetComponent<UIBaseWindow>())
            InitWindow(w);
}

// Registers a window under its class name and moves it to the layer of its type. When the name is
// taken, Init has already renamed and deactivated the newcomer, but it stays under its old parent
// and enters none of the lists.
void UIManager::InitWindow(UIBaseWindow* baseWindow) {
    if (!baseWindow)
        return;
    baseWindow->Init(animatorUpdateMode);
    std::string name = baseWindow->WindowName();
    if (auto it = allWindows.find(name); it != allWindows.end()) {
        Dbg::LogErrorFormat("allWindows already has {0},contains script name is :{1}, new script name is :{2}", name,
                            WindowClassName(it->second), WindowClassName(baseWindow));
        return; // the registry keeps the first window of a name
    }
    allWindows[name] = baseWindow;
    engine::RectTransform* layer = nullptr;
    switch (baseWindow->WindowType()) {
    case UIFrameWork::WindowType::Normal:
        layer = uiNormalTr.Get();
        normalWindows.push_back(baseWindow);
        break;
    case UIFrameWork::WindowType::Popup:
        layer = uiPopupTr.Get();
        popupWindows.push_back(baseWindow);
        break;
    case UIFrameWork::WindowType::Top:
        layer = uiTopTr.Get();
        topWindows.push_back(baseWindow);
        break;
    default:
        return;
    }
    Extensions::ResetParent(baseWindow->GetTransform(), layer, true);
    // First among its siblings, where hidden windows go: a window registered while others are
    // open must not lie above them, or the popup mask would be placed between them.
    baseWindow->GetNode().SetAsFirstSibling();
}

// Looks the window up, or makes it from the bundle and registers it. The asset is loaded by the
// name asked for but registered under its class name, so the two must be the same for the next
// call to find it.
UIBaseWindow* UIManager::GetWindow(const std::string& windowName) {
    if (auto it = allWindows.find(windowName); it != allWindows.end())
        return dynamic_cast<UIBaseWindow*>(it->second);
    std::shared_ptr<engine::AssetBundle> bundle = AssetBundleManager::Instance()->windowBundle;
    std::shared_ptr<engine::PrefabAsset> prefab = bundle ? bundle->LoadAsset<engine::PrefabAsset>(windowName) : nullptr;
    if (!prefab) {
        Dbg::LogError("UIManager::GetWindow(): the window bundle has no window \"" + windowName + "\"");
        return nullptr;
    }
    engine::Node* node = nullptr;
    // A prefab that cannot be built is logged and becomes a null result, so callers need only a
    // null check.
    try {
        node = prefab->Instantiate(windows.Get());
    } catch (const engine::PrefabError& e) {
        Dbg::LogError(std::string("UIManager::GetWindow(): \"") + windowName + "\" cannot be made: " + e.what());
        return nullptr;
    }
    auto* window = node->GetComponent<UIBaseWindow>();
    if (!window) {
        Dbg::LogError("UIManager::GetWindow(): \"" + windowName + "\" has no window behaviour");
        // Removed at once, or each further request for this name would leave another useless node
        // under `windows`.
        node->GetRuntime().DestroyImmediate(node);
        return nullptr;
    }
    InitWindow(window);
    return window;
}

// A frozen window still counts as shown, since freezing leaves it in showWindows. A window that is
// hiding does not: OnCloseWindow takes it out as the hide begins.
bool UIManager::IsShowWindow(const std::string& windowName) const {
    for (UIIBaseWindow* w : showWindows)
        if (w->WindowName() == windowName)
            return true;
    return false;
}

// ---- showing and hiding --------------------------------------------------------------------

void UIManager::ShowWindow(const std::string& n) {
    // The short forms all end in the full ShowWindow below, with a null parameter, no hide action
    // and the trigger "show" for whatever is left out.
    ShowWindow(n, nullptr, nullptr, "show");
}
void UIManager::ShowWindow(const std::string& n, const WindowParameter& p) {
    // The parameter is copied into a shared one that the window keeps, so the caller's object may
    // go out of scope.
    ShowWindow(n, std::make_shared<WindowParameter>(p), nullptr, "show");
}
void UIManager::ShowWindow(const std::string& n, WindowHideAction a) {
    ShowWindow(n, nullptr, std::move(a), "show");
}
void UIManager::ShowWindow(const std::string& n, const std::string& t) {
    ShowWindow(n, nullptr, nullptr, t);
}
void UIManager::ShowWindow(const std::string& n, const WindowParameter& p, WindowHideAction a) {
    ShowWindow(n, std::make_shared<WindowParameter>(p), std::move(a), "show");
}
void UIManager::ShowWindow(const std::string& n, const WindowParameter& p, const std::string& t) {
    ShowWindow(n, std::make_shared<WindowParameter>(p), nullptr, t);
}
void UIManager::ShowWindow(const std::string& n, WindowHideAction a, const std::string& t) {
    ShowWindow(n, nullptr, std::move(a), t);
}
void UIManager::ShowWindow(const std::string& n, const WindowParameter& p, WindowHideAction a, const std::string& t) {
    ShowWindow(n, std::make_shared<WindowParameter>(p), std::move(a), t);
}

void UIManager::ShowWindow(const std::string& windowName, std::shared_ptr<WindowParameter> windowParameter,
                           WindowHideAction hideAction, const std::string& showTrigger) {
    UIBaseWindow* window = GetWindow(windowName);
    // A second request for an open Single window is dropped, its new parameter and hide action
    // included. One that is still hiding has left showWindows, so it can be shown again and cuts
    // its own hide short.
    if (window && window->ExistType() == UIFrameWork::ExistType::Single && IsShowWindow(windowName))
        return;
    // GetWindow has registered a bundle window by now, so a name missing here means that it could
    // not be made or that its class is called something else.
    auto it = allWindows.find(windowName);
    if (it == allWindows.end()) {
        Dbg::LogError("allWindows doesn't contains " + windowName);
        return;
    }
    it->second->Show(std::move(windowParameter), std::move(hideAction), showTrigger);
}

void UIManager::HideWindow(const std::string& windowName, const std::string& triggerName) {
    UIBaseWindow* window = GetWindow(windowName);
    if (!window)
        return;
    // Multi and Repeat windows go on to Hide even when not in showWindows; a Single one must be
    // there, so hiding a closed window does nothing.
    if (window->ExistType() != UIFrameWork::ExistType::Single || IsShowWindow(windowName)) {
        auto it = allWindows.find(windowName);
        if (it != allWindows.end())
            it->second->Hide(triggerName, false);
    }
}

// Popups already on their way out are left to finish, so their animation does not start again.
void UIManager::HideAllPopupWindows() {
    auto copy = showWindows;
    for (UIIBaseWindow* w : copy)
        if (w->WindowType() == UIFrameWork::WindowType::Popup &&
            w->DisplayState() != UIFrameWork::DisplayState::Hiding) {
            // Dropped before Hide, so that OnWindowHid finds no list for this popup and does not
            // bring back the windows it had frozen.
            frozenWindowDic.erase(w);
            w->Hide();
        }
}

void UIManager::HideAll() {
    // With the lists gone no window is unfrozen as another closes. Frozen windows are still in
    // showWindows, so the loop hides them too.
    frozenWindowDic.clear();
    auto copy = showWindows;
    for (UIIBaseWindow* w : copy)
        w->Hide();
}

// Goes to one receiver at most: the latest popup that allows it, else, when no popup is up at all,
// the latest Normal window.
void UIManager::Back() {
    if (!enableBackKey_)
        return;
    if (!activeCanBackPopupWindows.empty()) {
        activeCanBackPopupWindows.back()->Back();
        return;
    }
    if (!showedPopupWindows.empty())
        return; // a popup that the back action may not close stands over the screens
    // Walked from the newest. Only the first Normal window met is asked, even when older screens
    // lie open beneath it.
    for (auto it = showWindows.rbegin(); it != showWindows.rend(); ++it)
        if ((*it)->WindowType() == WindowType::Normal) {
            if (auto* screen = dynamic_cast<UIBaseWindow*>(*it))
                screen->BackWithoutPopup();
            return;
        }
}

// Tells whether a back press may act now. Each check stands for something that takes precedence
// over the windows; an event system or touch mask that is not set does not block the key.
bool UIManager::BackKeyReady() const {
    if (eventSystem && !eventSystem->IsActiveAndEnabled())
        return false;
    if (engine::InputField::KeyboardUpLately())
        return false; // the back key closes the keyboard first
    // The touch mask is up while a window hides, and while one shows if it asks for that, so a
    // quick second press cannot reach a window in the middle of a transition.
    if (UIMaskManager::HasInstance()) {
        engine::Node* mask = UIMaskManager::Instance()->touchMask.Get();
        if (mask && mask->ActiveSelf())
            return false;
    }
    for (UIIBaseWindow* w : showWindows)
        if (w->WindowType() == WindowType::Top)
            return false;
    return !GetNode().GetRuntime().ApplicationPaused();
}

void UIManager::Update() {
    if (engine::Input::GetKeyDown(engine::Key::Back) && BackKeyReady())
        Back();
}

// Freezes the open popups, or with `freazeAll` every other open window, and files them under the
// window that caused it. With a screen S and a popup P open, a FreezePopup window W leaves {P}
// under W, a FreezeAll window {S, P}.
void UIManager::FreezeOtherWindow(UIIBaseWindow* baseWindow, bool freazeAll) {
    std::vector<UIIBaseWindow*> frozen;
    // Freeze can complete at once when there is no animation, and OnWindowHid then calls the open
    // windows, which may open or close others.
    auto copy = showWindows;
    for (UIIBaseWindow* w : copy) {
        if (w == baseWindow)
            continue;
        if (w->WindowType() == UIFrameWork::WindowType::Popup || freazeAll) {
            w->Freeze();
            frozen.push_back(w);
        }
    }
    frozenWindowDic[baseWindow] = frozen;
}

// The counterpart of FreezeOtherWindow, run when the window that did the freezing has finished
// hiding. No entry means that it froze nothing or that its list was dropped on purpose.
void UIManager::UnfreezeOtherWindow(UIIBaseWindow* baseWindow) {
    auto it = frozenWindowDic.find(baseWindow);
    if (it == frozenWindowDic.end())
        return;
    // A copy, with the erase by key at the end: UnFreeze reaches RefreshDisplay, and a window's
    // override may change the map meanwhile.
    auto list = it->second;
    for (UIIBaseWindow* w : list)
        w->UnFreeze();
    frozenWindowDic.erase(baseWindow);
}

// ---- callbacks from the windows ------------------------------------------------------------

void UIManager::OnOpenWindow(UIIBaseWindow* window) {
    // Called by Show before the node is activated and before its animation starts. The window
    // joins showWindows first, which is why the freezing and hiding below have to pass over it.
    UIMaskManager* masks = UIMaskManager::Instance();
    if (window->EnableShowTouchMask())
        masks->ShowTouchMask();
    AppendUnique(showWindows, window);
    if (window->WindowType() == UIFrameWork::WindowType::Popup) {
        masks->ShowPopupMask(window->LucencyType());
        if (window->CanBackHide())
            AppendUnique(activeCanBackPopupWindows, window);
        // A popup stays in this list until its hide has ended, but leaves
        // activeCanBackPopupWindows when the hide starts. A closing popup thus cannot be sent back
        // twice, yet still keeps the back key from the screen under it.
        AppendUnique(showedPopupWindows, window);
    }
    switch (window->DisplayType()) {
    case UIFrameWork::DisplayType::Cover:
        break;
    case UIFrameWork::DisplayType::FreezePopup:
        FreezeOtherWindow(window, false);
        break;
    case UIFrameWork::DisplayType::FreezeAll:
        FreezeOtherWindow(window, true);
        break;
    // Closes the other popups for good, where FreezePopup would bring them back later. Each loses
    // its frozen list first, so its closing does not revive the windows it had frozen.
    case UIFrameWork::DisplayType::HidePopup: {
        auto copy = showWindows;
        for (UIIBaseWindow* w : copy)
            if (w != window && w->WindowType() == UIFrameWork::WindowType::Popup) {
                frozenWindowDic.erase(w);
                w->Hide();
            }
        break;
    }
    case UIFrameWork::DisplayType::HideAll: {
        frozenWindowDic.clear();
        auto copy = showWindows;
        for (UIIBaseWindow* w : copy)
            if (w != window)
                w->Hide();
        break;
    }
    }
    // Taken again after the switch, so windows that were just told to hide get no notice. The
    // opening window itself does.
    auto copy = showWindows;
    for (UIIBaseWindow* w : copy)
        w->OnWindowShow(window);
}

void UIManager::OnWindowShowed(UIIBaseWindow*) {
    UIMaskManager::Instance()->HideTouchMask();
}

void UIManager::OnCloseWindow(UIIBaseWindow* window) {
    // Raised for every closing window, whatever EnableShowTouchMask says, so that no tap lands on
    // a window that is animating out. OnWindowHid releases it.
    UIMaskManager::Instance()->ShowTouchMask();
    Remove(showWindows, window);
    if (window->WindowType() == UIFrameWork::WindowType::Popup && window->CanBackHide())
        Remove(activeCanBackPopupWindows, window);
}

// Reached at the end of a hide and also of a freeze, as both finish in HideComplete.
void UIManager::OnWindowHid(UIIBaseWindow* window) {
    UIMaskManager* masks = UIMaskManager::Instance();
    if (window->WindowType() == UIFrameWork::WindowType::Popup) {
        Remove(showedPopupWindows, window);
        // The mask passes to the latest popup left: with P1 and P2 up and P2 gone, it takes P1's
        // look. With none left, the first argument is false.
        if (!showedPopupWindows.empty())
            masks->HidePopupMask(true, showedPopupWindows.back()->LucencyType());
        else
            masks->HidePopupMask(false, window->LucencyType());
    }
    if (window->DisplayType() == UIFrameWork::DisplayType::FreezePopup ||
        window->DisplayType() == UIFrameWork::DisplayType::FreezeAll)
        UnfreezeOtherWindow(window);
    auto copy = showWindows;
    for (UIIBaseWindow* w : copy)
        w->OnWindowHide(window);
    // Comes last, so this window's touch block holds until the others have been unfrozen and told.
    masks->HideTouchMask();
}

// The end of the freeze went through OnWindowHid, which took the popup mask away from this window,
// so it is asked for again.
void UIManager::OnUnFreezeWindow(UIIBaseWindow* window) {
    if (window->WindowType() == UIFrameWork::WindowType::Popup)
        UIMaskManager::Instance()->ShowPopupMask(window->LucencyType());
}

// Every place that holds the pointer has to be cleared here, or a later loop would call a
// destroyed window. A container added to the manager for windows must be added to this method as
// well.
void UIManager::Forget(UIIBaseWindow* window) {
    // Matched by pointer, not by name: a rejected duplicate shares the name of the registered
    // window, and destroying it must not unregister the first one.
    for (auto it = allWindows.begin(); it != allWindows.end();)
        it = it->second == window ? allWindows.erase(it) : std::next(it);
    frozenWindowDic.erase(window);
    for (auto& [k, list] : frozenWindowDic)
        Remove(list, window);
    for (auto* v :
         {&showWindows, &normalWindows, &popupWindows, &topWindows, &activeCanBackPopupWindows, &showedPopupWindows})
        Remove(*v, window);
}

// ---- screen --------------------------------------------------------------------------------

void UIManager::AdjustOffsetMax(float offsetMaxY) {
    // The same y becomes the layers' top offset and the notch rectangle's bottom offset, so the
    // two edges meet as long as their anchors there are at the same height. The x offsets are
    // kept.
    for (auto* layer : {uiNormalTr.Get(), uiPopupTr.Get(), uiTopTr.Get()})
        if (layer)
            layer->SetOffsetMax({layer->OffsetMax().x, offsetMaxY});
    if (engine::RectTransform* notch = uiNotchTr.Get())
        notch->SetOffsetMin({notch->OffsetMin().x, offsetMaxY});
}

// Derives the stage, the logical resolution and the pixel rate from the screen. With a 1080 x 1920
// reference, a 1440 x 2880 screen is the taller shape (2 against 1.78): the stage is the full
// screen and the resolution 1080 x 2160.
void UIManager::ComputeResolution(engine::Vector2 screen) {
    PixelResolution = screen;
    engine::CanvasScaler* scaler = canvasScaler.Get();
    engine::Vector2 ref = scaler ? scaler->referenceResolution : engine::Vector2{1080, 1920};
    // Guards the divisions below. PixelResolution has been stored by then, while the stage,
    // resolution and rate keep their previous values.
    if (screen.x <= 0 || screen.y <= 0 || ref.x <= 0 || ref.y <= 0)
        return;
    float a = screen.y / screen.x, r = ref.y / ref.x;
    // A wider screen lays the game out in a column of the reference shape: the resolution is that
    // column's, and the canvas matches the screen's height so the column spans it.
    engine::Vector2 stage = a >= r ? screen : engine::Vector2{screen.y / r, screen.y};
    // In fractions of the screen, centred: a 2160 x 1920 screen has a column about 1080 wide,
    // which gives about {0.25, 0, 0.5, 1}.
    Stage = {(1 - stage.x / screen.x) / 2, 0, stage.x / screen.x, 1};
    float s = stage.y / stage.x;
    if (scaler)
        scaler->matchWidthOrHeight = a >= r ? 0.0f : 1.0f;
    // On a taller screen s is the screen's own ratio. On a wider one the column has the reference
    // ratio, so s equals r but for rounding, and either branch gives about the reference size.
    if (s >= r)
        Resolution = {static_cast<int32_t>(ref.x), static_cast<int32_t>(s * ref.x)};
    else
        Resolution = {static_cast<int32_t>(ref.y / s), static_cast<int32_t>(ref.y)};
    // Screen pixels per logical unit: 1440 / 1080, about 1.33, on the 1440 x 2880 screen.
    PixelRate = {stage.x / static_cast<float>(Resolution.x), stage.y / static_cast<float>(Resolution.y)};
}

void UIManager::ApplyStage() {
    // The scene's camera draws in the column only; the UI layers are authored as the column's width
    // in the middle of the canvas.
    if (engine::Camera* camera = engine::Camera::Main())
        camera->rect = Stage;
}

// ---- authoring -----------------------------------------------------------------------------

void UIManager::CheckCreateTempNode(const std::string& windowName) {
    // The first of two authoring steps: it leaves an empty node named after the window under
    // "UINew", for CheckCreateNode to build from. Nothing is added when the holder or "UINew"
    // already has a child of that name.
    if (engine::Node* holder = windows.Get())
        for (size_t i = holder->ChildCount(); i-- > 0;)
            if (holder->Child(i)->Name() == windowName)
                return;
    engine::Node* root = uiRoot.Get();
    if (!root)
        return;
    engine::Node* temp = root->Find("UINew");
    if (!temp)
        temp = engine::Node::CreateWith<engine::RectTransform>("UINew", root);
    for (size_t i = 0; i < temp->ChildCount(); ++i)
        if (temp->Child(i)->Name() == windowName)
            return;
    engine::Node::CreateWith<engine::RectTransform>(windowName, temp);
}

void UIManager::CheckCreateNode() {
    engine::Node* root = uiRoot.Get();
    engine::Node* temp = root ? root->Find("UINew") : nullptr;
    if (!temp)
        return;
    // Only the names of the placeholders are used; the windows are built as new nodes under
    // `windows`.
    std::vector<std::string> names;
    for (size_t i = 0; i < temp->ChildCount(); ++i)
        names.push_back(temp->Child(i)->Name());
    for (auto& n : names)
        CreateWindow(n);
    // "UINew" goes together with its placeholders, so a second call finds nothing and builds no
    // window twice.
    root->GetRuntime().DestroyImmediate(temp);
}

// Builds the tree of an empty window: the window node, in it "Content", and in that "Sketch", "Bg"
// and "Buttons", each stretched, with the behaviour of the same name attached to the top node.
engine::Node* UIManager::CreateWindow(const std::string& windowName) {
    auto stretched = [](const std::string& name, engine::Node* parent) {
        engine::Node* n = engine::Node::CreateWith<engine::RectTransform>(name, parent);
        // The cast holds because CreateWith has just made the node with a RectTransform.
        static_cast<engine::RectTransform&>(n->GetTransform()).Stretch();
        return n;
    };
    engine::Node* node = stretched(windowName, windows.Get());
    AddLayoutRect(*node);
    engine::Node* content = stretched("Content", node);
    stretched("Sketch", content)->AddComponent<engine::Image>();
    stretched("Bg", content)->AddComponent<engine::Image>();
    stretched("Buttons", content);
    // The game's classes are registered under their bare names.
    const engine::ComponentType* type = engine::ComponentRegistry::Get().Find(windowName);
    // A name without a registered class, or one that has no create function, still yields the node
    // tree, only without a behaviour.
    if (type && type->create)
        node->AttachComponent(type->create());
    else
        Dbg::LogError("UIManager::CreateWindow(): no window class named \"" + windowName + "\"");
    return node;
}

void UIManager::AddLayoutRect(engine::Node& node) {
    // UI nodes are made with their rectangle; a node made without one cannot change its kind.
    if (!RectOf(node))
        Dbg::LogError("UIManager::AddLayoutRect(): \"" + node.Name() + "\" was made without a rectangle");
}

} // namespace UIFrameWork

// The second argument registers the class without its namespace, the same bare form by which
// CreateWindow looks up window classes.
TRAYFALL_COMPONENT_NAMED(UIFrameWork::UIManager, UIManager) {
    using M = UIFrameWork::UIManager;
    type.Field("uiCamera", &M::uiCamera)
        .Field("eventSystem", &M::eventSystem)
        .Field("uiRoot", &M::uiRoot)
        .Field("windows", &M::windows)
        .Field("uiNormalTr", &M::uiNormalTr)
        .Field("uiPopupTr", &M::uiPopupTr)
        .Field("uiTopTr", &M::uiTopTr)
        .Field("uiNotchTr", &M::uiNotchTr)
        .Field("canvasScaler", &M::canvasScaler)
        .Field("canvasNormal", &M::canvasNormal)
        .Field("canvasPopup", &M::canvasPopup)
        .Field("canvasTop", &M::canvasTop)
        .Field("canvasNotchMask", &M::canvasNotchMask)
        .Field("canvasTouchMask", &M::canvasTouchMask)
        .Field("animatorUpdateMode", &M::animatorUpdateMode);
}
