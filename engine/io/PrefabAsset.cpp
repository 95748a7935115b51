/*
 * Registers, during static initialisation, a loader that turns .prefab files into PrefabAsset
 * objects.
 */
#include "engine/io/PrefabAsset.h"

#include "engine/core/Log.h"

#include <fstream>

namespace engine {
namespace {
const bool registered = [] {
    Resources::RegisterLoader(typeid(PrefabAsset), {".prefab"}, [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        // Parsing without exceptions: malformed JSON gives a discarded value, which is logged and
        // answered with a null asset, like a tree that is no object.
        Json tree = Json::parse(in, nullptr, false);
        if (tree.is_discarded() || !tree.is_object()) {
            Log::Error("PrefabAsset::Load(): " + file.string() + " is not a JSON node tree");
            return std::shared_ptr<Asset>();
        }
        return std::shared_ptr<Asset>(std::make_shared<PrefabAsset>(std::move(tree)));
    });
    return true;
}();
} // namespace
} // namespace engine
