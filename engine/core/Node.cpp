/*
 * Builds the scene tree and keeps lifecycle callbacks in step with it. A parent owns its children
 * through unique_ptr and the Runtime owns the roots, so reparenting hands the pointer from one
 * list to another. Changes to activity or enabled flags end in DeliverEnableState, which compares
 * what each component should have with what it was last told. Destruction has two stages:
 * PrepareDestroy runs the callbacks through the subtree, and the destructor later frees the
 * memory.
 */
#include "engine/core/Node.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

#include <algorithm>

namespace engine {

Node::Node(std::string name) : name_(std::move(name)), runtime_(&Runtime::Current()) {}

Node::~Node() {
    // Children and components were retired by PrepareDestroy; free children first.
    children_.clear();
    components_.clear();
}

Node* Node::Create(std::string name, Node* parent) {
    std::unique_ptr<Node> node(new Node(std::move(name)));
    node->InstallTransform(std::make_unique<Transform>());
    return Adopt(std::move(node), parent);
}

// components_ owns the transform and keeps it first; transform_ is a plain pointer to it.
void Node::InstallTransform(std::unique_ptr<Transform> transform) {
    transform_ = transform.get();
    transform->node_ = this;
    components_.insert(components_.begin(), std::move(transform));
}

Node* Node::Adopt(std::unique_ptr<Node> node, Node* parent) {
    Node* raw = node.get();
    if (parent) {
        raw->parent_ = parent;
        raw->activeInHierarchy_ = parent->activeInHierarchy_ && raw->activeSelf_;
        parent->children_.push_back(std::move(node));
    } else {
        raw->runtime_->AddRoot(std::move(node));
    }
    // The transform gets no lifecycle callbacks, so it is marked awake here; DeliverEnableState
    // and PrepareDestroy pass over it.
    raw->transform_->awoken_ = true;
    return raw;
}

void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void Node::UpdateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_;
    // An unchanged state also means nothing changes below, so the walk stops here: children of a
    // switched-off node stay untouched when its parent is activated.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    DeliverEnableState();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateActiveInHierarchy(activeInHierarchy_);
}

void Node::DeliverEnableState() {
    // Index loop: a callback may add components.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->IsDestroying() || c == transform_) continue;
        bool want = activeInHierarchy_ && c->enabled_;
        if (want && !c->awoken_) {
            // Flags are set before each callback, so a callback that leads back here does not get
            // the same one twice.
            c->awoken_ = true;
            c->Awake();
        }
        if (want && !c->callbacksEnabled_) {
            c->callbacksEnabled_ = true;
            runtime_->RegisterEnabled(c);
            c->OnEnable();
        } else if (!want && c->callbacksEnabled_) {
            c->callbacksEnabled_ = false;
            runtime_->UnregisterEnabled(c);
            // Deactivating a node ends the routines of its components.
            if (!activeInHierarchy_) runtime_->StopAllRoutines(c);
            c->OnDisable();
        }
    }
}

// On an inactive node the component is only stored, and Awake waits for DeliverEnableState. On an
// active node Awake runs even when the component is disabled.
Component* Node::AttachComponent(std::unique_ptr<Component> component) {
    Component* c = component.get();
    c->node_ = this;
    components_.push_back(std::move(component));
    if (activeInHierarchy_) {
        c->awoken_ = true;
        c->Awake();
        // Awake may have disabled or destroyed the component or deactivated the node, so the
        // conditions are read again.
        if (c->enabled_ && !c->IsDestroying() && activeInHierarchy_) {
            c->callbacksEnabled_ = true;
            runtime_->RegisterEnabled(c);
            c->OnEnable();
        }
    }
    return c;
}

void Node::RetireComponent(Component* c) {
    Runtime& rt = c->GetNode().GetRuntime();
    if (c->callbacksEnabled_) {
        c->callbacksEnabled_ = false;
        rt.UnregisterEnabled(c);
        c->OnDisable();
    }
    // An enabled component was already unregistered above, so UnregisterEnabled has to accept one
    // that is gone.
    rt.UnregisterEnabled(c);
    rt.StopAllRoutines(c);
    // A component that never got Awake gets no OnDestroy either. It is marked dead only after the
    // callbacks.
    if (c->awoken_) c->OnDestroy();
    c->destroying_ = true;
    c->MarkDead();
}

void Node::RemoveComponent(Component* component) {
    if (!component || component == transform_) return;
    auto it = std::find_if(components_.begin(), components_.end(), [&](auto& p) { return p.get() == component; });
    if (it == components_.end()) return;
    RetireComponent(component);
    // The callbacks may have changed the list; look again before erasing.
    it = std::find_if(components_.begin(), components_.end(), [&](auto& p) { return p.get() == component; });
    if (it != components_.end()) components_.erase(it);
}

void Node::PrepareDestroy() {
    destroying_ = true;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        // Skips the transform and components already retired, which keeps OnDestroy from running
        // twice.
        if (c != transform_ && !(c->destroying_ && !c->Control()->alive)) RetireComponent(c);
    }
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->PrepareDestroy();
    transform_->MarkDead();
    MarkDead();
}

// The caller takes over the subtree and must store it, as dropping the pointer would free it.
// Returns null when child is not in the list.
std::unique_ptr<Node> Node::DetachChild(Node* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it)
        if (it->get() == child) {
            auto owned = std::move(*it);
            children_.erase(it);
            owned->parent_ = nullptr;
            return owned;
        }
    return nullptr;
}

bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* n = parent_; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

bool Node::SetParent(Node* parent, bool worldPositionStays) {
    if (parent == parent_) return true;
    // A node placed under its own descendant would form an ownership loop cut off from the roots.
    if (parent == this || (parent && parent->IsChildOf(this))) {
        Log::Error("Node::SetParent(): \"" + name_ + "\" cannot become a child of itself or of its own descendant");
        return false;
    }
    Transform& t = *transform_;
    // Read before the move, while the old parents still define the world pose.
    Vector3 worldPos = t.Position();
    Quaternion worldRot = t.Rotation();
    Vector3 worldScale = t.LossyScale();

    std::unique_ptr<Node> owned = parent_ ? parent_->DetachChild(this) : runtime_->TakeRoot(this);
    if (!owned) return false;
    if (parent) {
        parent_ = parent;
        parent->children_.push_back(std::move(owned));
    } else {
        parent_ = nullptr;
        runtime_->AddRoot(std::move(owned));
    }
    t.dirty_ = false; // force MarkDirty to propagate through the new subtree
    t.hasChanged_ = false;
    t.MarkDirty();
    if (worldPositionStays) {
        t.SetPosition(worldPos);
        t.SetRotation(worldRot);
        Vector3 parentScale = parent ? parent->transform_->LossyScale() : Vector3::One();
        // Local scale is world scale over the parent's: 2 under a parent of 4 becomes 0.5. With a
        // parent scale near zero the world value is kept undivided.
        auto safeDiv = [](float a, float b) { return std::fabs(b) > Mathf::Epsilon ? a / b : a; };
        t.SetLocalScale({safeDiv(worldScale.x, parentScale.x), safeDiv(worldScale.y, parentScale.y),
                         safeDiv(worldScale.z, parentScale.z)});
    }
    // Runs after the pose is restored, so OnEnable and OnDisable see the node in its new place.
    UpdateActiveInHierarchy(parent ? parent->activeInHierarchy_ : true);
    t.OnParentChanged();
    return true;
}

int Node::SiblingIndex() const {
    if (!parent_) return runtime_->RootIndex(this);
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return static_cast<int>(i);
    return -1;
}

void Node::SetSiblingIndex(int index) {
    if (!parent_) {
        runtime_->OrderRoot(this, index);
        return;
    }
    auto& list = parent_->children_;
    int cur = SiblingIndex();
    if (cur < 0) return;
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (index == cur) return;
    auto owned = std::move(list[static_cast<size_t>(cur)]);
    // index is the final position because the node is taken out first: moving A in A B C to 2
    // leaves B C, then B C A.
    list.erase(list.begin() + cur);
    list.insert(list.begin() + index, std::move(owned));
}

void Node::SetAsLastSibling() {
    size_t count = parent_ ? parent_->children_.size() : runtime_->Roots().size();
    SetSiblingIndex(static_cast<int>(count) - 1);
}

// Walks one direct child name per segment, so "a/b" is the child b of child a. The first match
// wins, inactive nodes included; a missing name gives null and an empty path gives this node.
Node* Node::Find(std::string_view path) const {
    const Node* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Node* next = nullptr;
        for (auto& c : cur->children_)
            if (c->name_ == part) {
                next = c.get();
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Node*>(cur);
}

} // namespace engine
