// The UI input-event system: turns the frame's pointer into enter, exit, down, up, click and drag
// events on UI nodes, and keeps the selected node (the focused input field).
//
// Each frame the pointer is hit-tested against every raycast-target graphic of the active
// canvases; the topmost by drawing order wins (canvas order, then hierarchy order). A hit inside a
// mask's subtree counts only when the point also lies inside the mask. The topmost hit is the
// target even when nothing on it handles the event, so a full-screen image (a touch or popup mask)
// swallows the pointer for everything below it. An event goes to the nearest node, from the hit
// upwards, that has a handler for it. With the component disabled no events are sent at all.
//
// Touch semantics by default: the pointer "enters" a node when it goes down over it and exits on
// release; `hoverWithoutPress` tracks a mouse's hover instead.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <vector>

namespace engine {

class Graphic;
class Node;

struct PointerEventData {
    Vector2 position;
    Vector2 pressPosition;
    Vector2 delta;
    Ref<Node> pointerEnter;    // the node hovered (the raycast hit)
    Ref<Node> pointerPress;    // the node that took the press (down or click handler)
    Ref<Node> rawPointerPress; // the raycast hit at the press
    Ref<Node> pointerDrag;
    bool eligibleForClick = false;
    bool dragging = false;
    int clickCount = 0;
    bool used = false;
    void Use() { used = true; }
};

struct IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct ISelectHandler {
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
struct IDeselectHandler {
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};

struct RaycastResult {
    Graphic* graphic = nullptr;
    Node* node = nullptr;
    int canvasOrder = 0; // position of its canvas in drawing order
    int depth = 0;       // drawing order inside the canvas
};

class EventSystem : public Component {
public:
    bool hoverWithoutPress = false;
    float dragThreshold = 10; // pixels before a move counts as a drag

    std::string TypeName() const override { return "EventSystem"; }

    // The most recently enabled event system of the current runtime (none when all are off).
    static EventSystem* Current();

    // Hits at a screen point, topmost first.
    static std::vector<RaycastResult> RaycastAll(Vector2 screen);
    // The topmost hit node at a screen point, or none.
    static Node* RaycastTop(Vector2 screen);
    // Whether the pointer is over a UI raycast target (the board ignores such taps).
    bool IsPointerOverGameObject() const;

    Node* CurrentSelectedGameObject() const { return selected_.Get(); }
    void SetSelectedGameObject(Node* node);

    // The handler of `H` nearest to `start` going up (start included), or none.
    template <class H> static Node* FindHandler(Node* start);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Hover(Node* target);
    void Press(Node* hit);
    void Release(Node* hit);

    PointerEventData pointer_;
    Ref<Node> selected_;
    bool pressing_ = false;
};

// Calls `H`'s handler on every enabled component of `node` that has one; returns whether any did.
template <class H, class Fn> bool ExecuteEvent(Node* node, Fn&& fn);

} // namespace engine

#include "engine/core/Node.h"

template <class H> engine::Node* engine::EventSystem::FindHandler(Node* start) {
    for (Node* n = start; n; n = n->Parent())
        for (auto& c : n->Components())
            if (dynamic_cast<H*>(c.get()) && c->IsActiveAndEnabled() && !c->IsDestroying())
                return n;
    return nullptr;
}

template <class H, class Fn> bool engine::ExecuteEvent(Node* node, Fn&& fn) {
    if (!node || !node->ActiveInHierarchy())
        return false;
    bool any = false;
    std::vector<Ref<Component>> targets;
    for (auto& c : node->Components())
        if (c->Enabled() && !c->IsDestroying() && dynamic_cast<H*>(c.get()))
            targets.emplace_back(c.get());
    for (auto& ref : targets)
        if (Component* c = ref.Get(); c && c->IsActiveAndEnabled()) {
            fn(*dynamic_cast<H*>(c));
            any = true;
        }
    return any;
}
