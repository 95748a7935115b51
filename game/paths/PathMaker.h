// A marker component named after its namespace; it has no fields or behaviour. Include this
// header only where the class is needed: inside namespace PathMaker its name hides the namespace's.
#pragma once

#include "engine/core/Component.h"

namespace PathMaker {

class PathMaker : public engine::Component {};

} // namespace PathMaker
