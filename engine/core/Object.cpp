/*
 * Numbers objects from 1 upward and clears the shared alive flag on destruction.
 */
#include "engine/core/Object.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<uint64_t> nextId{1};
}

Object::Object() : control_(std::make_shared<ObjectControl>()), id_(nextId++) {}

Object::~Object() { control_->alive = false; }

} // namespace engine
