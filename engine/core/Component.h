// A behaviour attached to a node, with the lifecycle hooks the runtime calls in frame order.
#pragma once

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <string>
#include <typeinfo>

namespace engine {

class Node;
class Transform;

class Component : public Object {
public:
    ~Component() override;

    Node& GetNode() const { return *node_; }
    Transform& GetTransform() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and its node active in the hierarchy.
    bool IsActiveAndEnabled() const;

    template <class T> T* GetComponent() const;
    // Name of the concrete class (for logs and the component registry).
    virtual std::string TypeName() const;

    // Starts a routine owned by this component; it runs at once up to its first wait.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Lifecycle hooks. Update and LateUpdate are only called for classes that override them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update();
    virtual void LateUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Node;
    friend class Runtime;
    Node* node_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool callbacksEnabled_ = false; // OnEnable was delivered and OnDisable not yet
    bool wantsUpdate_ = true;       // cleared the first time the base Update runs
    bool wantsLateUpdate_ = true;
    int updateSlot_ = -1;
    int lateUpdateSlot_ = -1;
    bool pendingStart_ = false;
};

} // namespace engine

#include "engine/core/Node.h"

template <class T> T* engine::Component::GetComponent() const { return node_->GetComponent<T>(); }
