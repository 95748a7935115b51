#include "engine/core/Component.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

namespace engine {

Component::~Component() = default;

Transform& Component::GetTransform() const { return node_->GetTransform(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (node_ && node_->ActiveInHierarchy()) node_->DeliverEnableState();
}

bool Component::IsActiveAndEnabled() const { return enabled_ && node_ && node_->ActiveInHierarchy() && !IsDestroying(); }

std::string Component::TypeName() const {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status),
                                                std::free);
    std::string full = status == 0 && name ? name.get() : typeid(*this).name();
    size_t colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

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

void Component::Update() { wantsUpdate_ = false; }
void Component::LateUpdate() { wantsLateUpdate_ = false; }

} // namespace engine
