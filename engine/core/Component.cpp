/*
 * Connects a component to its node and runtime: enable changes go through the node, which works
 * out the callbacks, and routines are handed to the runtime with this component as their owner.
 */
#include "engine/core/Component.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/core/TypeName.h"


namespace engine {

Component::~Component() = default;

Transform& Component::GetTransform() const { return node_->GetTransform(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (node_ && node_->ActiveInHierarchy()) node_->DeliverEnableState();
}

bool Component::IsActiveAndEnabled() const { return enabled_ && node_ && node_->ActiveInHierarchy() && !IsDestroying(); }

std::string Component::TypeName() const { return ShortTypeName(typeid(*this)); }

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!node_ || !node_->ActiveInHierarchy() || IsDestroying()) return {};
    return node_->GetRuntime().StartRoutine(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) {
    if (node_) node_->GetRuntime().StopRoutine(this, handle);
}

void Component::StopAllRoutines() {
    if (node_) node_->GetRuntime().StopAllRoutines(this);
}

// Reaching this base body means the class has no override or its override called up, and clearing
// the flag records that.
void Component::Update() { wantsUpdate_ = false; }
void Component::LateUpdate() { wantsLateUpdate_ = false; }

} // namespace engine
