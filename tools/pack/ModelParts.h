// Models built from primitives as the item descriptions write them (content/models/README.md),
// for other steps: the scene's bag, floor and tray holder are generated the same way.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace pack {

// A glTF 2.0 binary of `parts` (a list of primitive parts), kept at the size and place it is
// written in, its faces turned outward. Throws std::runtime_error naming `where` and the rule.
std::string BuildPartsGlb(const std::string& name, const nlohmann::ordered_json& parts, const std::string& where);

} // namespace pack
