// A scene object: name, tag, layer, active flag, a transform and ordered children. A parent owns
// its children; nodes without a parent belong to the runtime's scene.
#pragma once

#include "engine/core/Object.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Component;
class Transform;
class Runtime;

class Node final : public Object {
public:
    // A node with a plain Transform, under `parent` or at the scene root.
    static Node* Create(std::string name = "Node", Node* parent = nullptr);
    // A node whose transform is of another kind (a RectTransform for UI nodes).
    template <class TTransform> static Node* CreateWith(std::string name, Node* parent = nullptr);

    ~Node() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Transform& GetTransform() const { return *transform_; }
    Node* Parent() const { return parent_; }
    size_t ChildCount() const { return children_.size(); }
    Node* Child(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
    // Re-parents this node; with `worldPositionStays` it keeps its world placement, otherwise its
    // local values stay and the world placement follows the new parent. Refuses cycles (returns false).
    bool SetParent(Node* parent, bool worldPositionStays = true);
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A descendant by a path of names separated by '/', or nullptr.
    Node* Find(std::string_view path) const;
    bool IsChildOf(const Node* ancestor) const;

    template <class T, class... Args> T* AddComponent(Args&&... args);
    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    // Calls `visit(T*)` for each live component that is a T, in order, without gathering them: for
    // the walks that run every frame.
    template <class T, class Visit> void ForEachComponent(Visit&& visit) const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    // Adds a component that was made elsewhere (the component registry); runs Awake/OnEnable.
    Component* AttachComponent(std::unique_ptr<Component> component);
    // Removes the component at once (OnDisable/OnDestroy run); used by tools and prefab wiring.
    void RemoveComponent(Component* component);

    Runtime& GetRuntime() const { return *runtime_; }

private:
    friend class Runtime;
    friend class Transform;
    friend class Component;
    explicit Node(std::string name);
    static Node* Adopt(std::unique_ptr<Node> node, Node* parent);
    void InstallTransform(std::unique_ptr<Transform> transform);
    void UpdateActiveInHierarchy(bool parentActive);
    // Runs OnDisable/OnDestroy over the subtree and marks it dead, before it is freed.
    void PrepareDestroy();
    std::unique_ptr<Node> DetachChild(Node* child);
    static void RetireComponent(Component* c);
    void DeliverEnableState();

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    Runtime* runtime_ = nullptr;
    Node* parent_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

} // namespace engine

#include "engine/core/Component.h"
#include "engine/core/KindCache.h"
#include "engine/core/Transform.h"

namespace engine {

template <class TTransform> Node* Node::CreateWith(std::string name, Node* parent) {
    static_assert(std::is_base_of_v<Transform, TTransform>);
    std::unique_ptr<Node> node(new Node(std::move(name)));
    node->InstallTransform(std::make_unique<TTransform>());
    return Adopt(std::move(node), parent);
}

template <class T, class... Args> T* Node::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T*>(AttachComponent(std::make_unique<T>(std::forward<Args>(args)...)));
}

template <class T> T* Node::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = As<T>(c.get()); t && !c->IsDestroying()) return t;
    return nullptr;
}

template <class T> std::vector<T*> Node::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = As<T>(c.get()); t && !c->IsDestroying()) out.push_back(t);
    return out;
}

template <class T, class Visit> void Node::ForEachComponent(Visit&& visit) const {
    for (auto& c : components_)
        if (auto* t = As<T>(c.get()); t && !c->IsDestroying()) visit(t);
}

template <class T> T* Node::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : children_)
        if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T> std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (auto& child : children_)
        for (T* t : child->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <class T> T* Node::GetComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
        if (auto* t = n->GetComponent<T>()) return t;
    return nullptr;
}

} // namespace engine
