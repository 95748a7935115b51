/*
 * Polls the runtime's pointer once per Update and turns what changed into handler calls on nodes.
 * Collect walks the sorting canvases and numbers their graphics in drawing order, and RaycastAll
 * sorts the hits topmost first. Update passes the top node to Hover, Press and Release, which
 * share pointer_ and pressing_: Press records who took the press, a drag can cancel the click, and
 * Release settles it and clears the press. OnEnable and OnDisable reset that state and maintain
 * the list that Current searches.
 */
#include "engine/ui/EventSystem.h"

#include "engine/core/KindCache.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

#include <algorithm>

namespace engine {

namespace {

// One list for the whole process in enabling order, so it may hold systems of several runtimes;
// Current filters them.
std::vector<EventSystem*>& EnabledSystems() {
    static std::vector<EventSystem*> list;
    return list;
}

// Visits parents before children. `blocks` goes by value, so a group affects its own subtree and
// not its siblings, while `depth` goes by reference and keeps counting across the whole canvas.
void Collect(Node& n, Vector3 p, bool isRoot, bool blocks, int canvasOrder, int& depth,
             std::vector<RaycastResult>& out) {
    if (!n.ActiveInHierarchy())
        return;
    static KindCache<Component, Canvas, CanvasGroup, Mask, RectMask2D, Graphic> kinds;
    bool masked = false;
    // Groups and masks are settled in a pass of their own, so one listed after a graphic on the
    // same node still applies to it.
    for (auto& c : n.Components()) {
        Component* comp = c.get();
        if (!comp->Enabled() || comp->IsDestroying())
            continue;
        uint32_t k = kinds.Of(*comp);
        if (!isRoot && (k & kinds.Bit<Canvas>) && static_cast<Canvas*>(comp)->overrideSorting)
            return; // tested as its own layer
        if (k & kinds.Bit<CanvasGroup>) {
            auto* g = static_cast<CanvasGroup*>(comp);
            // A group that ignores its parents replaces the inherited value, so its true lets hits
            // through again under a parent's false.
            blocks = g->ignoreParentGroups ? g->blocksRaycasts : blocks && g->blocksRaycasts;
        } else if (k & (kinds.Bit<Mask> | kinds.Bit<RectMask2D>)) {
            masked = true;
        }
    }
    auto* rect = As<RectTransform>(&n.GetTransform());
    if (masked && rect && !rect->ContainsWorldPoint(p))
        return; // a mask stops the pointer outside itself
    for (auto& c : n.Components()) {
        auto* g = kinds.As<Graphic>(*c);
        if (!g || !g->Enabled() || g->IsDestroying())
            continue;
        // Counted before the hit test, so depth stays the drawing position even when graphics in
        // between don't catch the pointer.
        ++depth;
        if (blocks && g->raycastTarget && g->Raycast({p.x, p.y}))
            out.push_back({g, &n, canvasOrder, depth});
    }
    for (size_t i = 0; i < n.ChildCount(); ++i)
        Collect(*n.Child(i), p, false, blocks, canvasOrder, depth, out);
}

// Nodes from `n` up to (not including) `stop`.
std::vector<Node*> Chain(Node* n, Node* stop) {
    std::vector<Node*> out;
    for (; n && n != stop; n = n->Parent())
        out.push_back(n);
    return out;
}

// Null when either node is null or the two share no ancestor; Chain then runs up to the root.
Node* CommonAncestor(Node* a, Node* b) {
    for (Node* x = a; x; x = x->Parent())
        if (b && (b == x || b->IsChildOf(x)))
            return x;
    return nullptr;
}

} // namespace

EventSystem* EventSystem::Current() {
    if (!Runtime::HasCurrent())
        return nullptr;
    Runtime* rt = &Runtime::Current();
    auto& list = EnabledSystems();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (&(*it)->GetNode().GetRuntime() == rt && (*it)->IsActiveAndEnabled())
            return *it;
    return nullptr;
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screen) {
    std::vector<RaycastResult> out;
    auto canvases = Canvas::SortedCanvases();
    for (size_t i = 0; i < canvases.size(); ++i) {
        int depth = 0;
        Collect(canvases[i]->GetNode(), {screen.x, screen.y, 0}, true, true, static_cast<int>(i), depth, out);
    }
    std::stable_sort(out.begin(), out.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.canvasOrder != b.canvasOrder)
            return a.canvasOrder > b.canvasOrder;
        return a.depth > b.depth;
    });
    return out;
}

Node* EventSystem::RaycastTop(Vector2 screen) {
    auto hits = RaycastAll(screen);
    return hits.empty() ? nullptr : hits.front().node;
}

// Casts afresh from the current input position, so the answer doesn't depend on whether Update has
// run yet this frame.
bool EventSystem::IsPointerOverGameObject() const {
    return RaycastTop(GetNode().GetRuntime().Input().pointerPosition) != nullptr;
}

void EventSystem::SetSelectedGameObject(Node* node) {
    Node* old = selected_.Get();
    if (old == node)
        return;
    // Stored before the handlers run: InputField::DeactivateInputField, called from OnDeselect,
    // compares the selection with its own node and must find that it has already moved on.
    selected_ = node;
    if (old)
        ExecuteEvent<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    if (node)
        ExecuteEvent<ISelectHandler>(node, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::OnEnable() {
    auto& list = EnabledSystems();
    // Removing first avoids a duplicate and moves a re-enabled system to the end, where Current
    // looks first.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    pointer_ = PointerEventData{};
    // Starting from the real position keeps the first delta from being a jump from the origin.
    pointer_.position = GetNode().GetRuntime().Input().pointerPosition;
    pressing_ = false;
}

void EventSystem::OnDisable() {
    auto& list = EnabledSystems();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Leave no control looking pressed or hovered; no click comes of it.
    if (Node* press = pointer_.pointerPress.Get())
        ExecuteEvent<IPointerUpHandler>(press, [this](IPointerUpHandler& h) { h.OnPointerUp(pointer_); });
    Hover(nullptr);
    pointer_ = PointerEventData{};
    pressing_ = false;
}

void EventSystem::Update() {
    if (Current() != this)
        return; // one system serves the pointer
    InputState& in = GetNode().GetRuntime().Input();
    Vector2 pos = in.pointerPosition;
    pointer_.delta = pos - pointer_.position;
    pointer_.position = pos;
    pointer_.used = false;

    if (in.pointerPressed) {
        Node* hit = RaycastTop(pos);
        Hover(hit);
        Press(hit);
    } else if (pressing_ && in.pointerHeld) {
        Hover(RaycastTop(pos));
        if (Node* drag = pointer_.pointerDrag.Get()) {
            // Distance is measured from the press point, not per frame: with a threshold of 10, a
            // press at (100, 100) becomes a drag at (106, 108). From then on the release gives no
            // click, even if the pointer returns.
            if (!pointer_.dragging && Vector2::Distance(pos, pointer_.pressPosition) >= dragThreshold) {
                pointer_.dragging = true;
                pointer_.eligibleForClick = false;
            }
            // Movement below the threshold is reported too, with `dragging` still false; past it
            // OnDrag comes on each held frame, moving or not.
            if (pointer_.delta.x != 0 || pointer_.delta.y != 0 || pointer_.dragging)
                ExecuteEvent<IDragHandler>(drag, [this](IDragHandler& h) { h.OnDrag(pointer_); });
        }
    } else if (hoverWithoutPress) {
        Hover(RaycastTop(pos));
    }

    // Not part of the chain above, so a press and release that arrive in the same frame still make
    // a complete click.
    if (in.pointerReleased && pressing_) {
        Release(RaycastTop(pos));
        if (!hoverWithoutPress)
            Hover(nullptr);
    }
}

void EventSystem::Hover(Node* target) {
    Node* old = pointer_.pointerEnter.Get();
    if (old == target)
        return;
    // Nodes above both targets get no events: moving between two children of a panel exits one and
    // enters the other, and the panel stays entered.
    Node* common = CommonAncestor(old, target);
    pointer_.pointerEnter = target;
    for (Node* n : Chain(old, common))
        ExecuteEvent<IPointerExitHandler>(n, [this](IPointerExitHandler& h) { h.OnPointerExit(pointer_); });
    for (Node* n : Chain(target, common))
        ExecuteEvent<IPointerEnterHandler>(n, [this](IPointerEnterHandler& h) { h.OnPointerEnter(pointer_); });
}

void EventSystem::Press(Node* hit) {
    pointer_.pressPosition = pointer_.position;
    pointer_.eligibleForClick = true;
    pointer_.dragging = false;
    pointer_.rawPointerPress = hit;
    pressing_ = true;

    // Pressing anywhere moves the selection to what was pressed (or clears it).
    SetSelectedGameObject(FindHandler<ISelectHandler>(hit));

    Node* down = FindHandler<IPointerDownHandler>(hit);
    // Without a down handler the click handler takes the press, so that Release has a node to
    // compare with.
    Node* press = down ? down : FindHandler<IPointerClickHandler>(hit);
    pointer_.pointerPress = press;
    pointer_.pointerDrag = FindHandler<IDragHandler>(hit);
    if (down)
        ExecuteEvent<IPointerDownHandler>(down, [this](IPointerDownHandler& h) { h.OnPointerDown(pointer_); });
}

void EventSystem::Release(Node* hit) {
    Node* press = pointer_.pointerPress.Get();
    if (press)
        ExecuteEvent<IPointerUpHandler>(press, [this](IPointerUpHandler& h) { h.OnPointerUp(pointer_); });
    // Looked up from the node under the release, so letting go elsewhere gives OnPointerUp but no
    // click.
    Node* clickHandler = FindHandler<IPointerClickHandler>(hit);
    if (press && press == clickHandler && pointer_.eligibleForClick) {
        ++pointer_.clickCount;
        ExecuteEvent<IPointerClickHandler>(press, [this](IPointerClickHandler& h) { h.OnPointerClick(pointer_); });
    }
    pointer_.pointerPress = nullptr;
    pointer_.rawPointerPress = nullptr;
    pointer_.pointerDrag = nullptr;
    pointer_.dragging = false;
    pressing_ = false;
}

TRAYFALL_COMPONENT(EventSystem) {
    type.Field("hoverWithoutPress", &EventSystem::hoverWithoutPress)
        .Field("dragThreshold", &EventSystem::dragThreshold);
}

} // namespace engine
