// The bare class name of a type ("Button" for engine::Button): what logs, the component registry
// and named singletons call a class.
#pragma once

#include <string>
#include <typeinfo>

namespace engine {
std::string ShortTypeName(const std::type_info& type);
}
