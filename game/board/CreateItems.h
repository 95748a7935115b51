// A marker component of the scene, without fields or behaviour.
#pragma once

#include "engine/core/Component.h"

class CreateItems : public engine::Component {};
