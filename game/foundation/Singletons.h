// Base classes of the game's managers and scene components.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeName.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include <memory>
#include <map>
#include <string>
#include <typeindex>

// A component that finds the parts of its own node once and keeps them; it looks again when the
// held part was destroyed.
class OptimizedComponent : public engine::Component {
public:
    engine::Node& CachedGameObject() const { return GetNode(); }
    engine::Transform& CachedTransform() const { return GetTransform(); }
    // None when the node is not a UI node.
    engine::RectTransform* CachedRectTransform() const { return CachedComponent<engine::RectTransform>(); }
    engine::Animator* CachedAnimator() const { return CachedComponent<engine::Animator>(); }
    engine::Image* CachedImage() const { return CachedComponent<engine::Image>(); }
    engine::Canvas* CachedCanvas() const { return CachedComponent<engine::Canvas>(); }
    // The component T on this node, looked up on first use and again after it was destroyed.
    template <class T> T* CachedComponent() const {
        auto& slot = cache_[std::type_index(typeid(T))];
        if (!slot.Get()) slot = engine::Ref<engine::Component>(GetNode().GetComponent<T>());
        return static_cast<T*>(slot.Get());
    }

private:
    mutable std::map<std::type_index, engine::Ref<engine::Component>> cache_;
};


// One instance per scene, reachable from everywhere. Instance() creates a node named after the
// class with a T on it when none exists (or the held one was destroyed).
template <class T> class SingletonComponent : public OptimizedComponent {
public:
    static T* Instance() {
        if (!_instance) {
            engine::Node* node = engine::Node::Create(engine::ShortTypeName(typeid(T)));
            T* created = node->AddComponent<T>();
            if (!_instance) _instance = created;
        }
        return _instance.Get();
    }
    static bool HasInstance() { return static_cast<bool>(_instance); }

    // Runs when the component is created (on an active node): Init follows.
    void Awake() override {
        OnCreate();
        Init();
    }

protected:
    virtual void OnCreate() {}
    // A second component of the same class does not replace the first.
    virtual void Init() {
        if (!_instance) _instance = static_cast<T*>(this);
    }

    static inline engine::Ref<T> _instance;
};

// Forward declaration of the scene-node helper used by SingletonManager.
namespace Extensions {
void ResetParent(engine::Transform& child, engine::Transform* parent, bool normalize);
}

// A singleton that lives under the persistent "GameController" object.
template <class T> class SingletonManager : public SingletonComponent<T> {
protected:
    void Init() override {
        SingletonComponent<T>::Init();
        engine::Runtime& rt = this->GetNode().GetRuntime();
        engine::Node* holder = rt.FindNodeWithTag("GameController");
        if (!holder) {
            holder = engine::Node::Create("GameController");
            holder->SetTag("GameController");
        }
        if (holder != &this->GetNode()) Extensions::ResetParent(this->GetTransform(), &holder->GetTransform(), true);
    }
};

// A plain object created on first use.
template <class T> class Singleton {
public:
    static T* Instance() {
        if (!_instance) _instance.reset(new T());
        return _instance.get();
    }

protected:
    static inline std::unique_ptr<T> _instance;
};
