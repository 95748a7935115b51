/*
 * The non-template half of the loader: it reads assets when the cache has no entry, and turns a
 * named template into a node under a parent, reporting failure as null.
 */
#include "game/foundation/ResourceManager.h"

#include "engine/core/Log.h"
#include "engine/core/TypeName.h"


std::shared_ptr<engine::Asset> ResourceManager::LoadUntyped(const std::string& path, std::type_index type) {
    // Counts attempts, so a failed read is included while a cache hit never gets here.
    ++loadCount;
    return engine::Resources::LoadAs(path, type);
}

engine::Node* ResourceManager::InstantiateTemplate(const std::string& assetName, bool isCache, engine::Node* father) {
    std::string path = assetName;
    if (auto it = paths.find(assetName); it != paths.end()) path = it->second;
    // The cache key is the path after the alias lookup, not the asset name.
    auto prefab = LoadResource<engine::PrefabAsset>(path, isCache, false);
    if (!prefab) {
        Dbg::LogError("clone Object failed " + assetName);
        return nullptr;
    }
    engine::Node* parent = father ? father : DefaultFather.Get();
    try {
        return prefab->Instantiate(parent);
    } catch (const engine::PrefabError& e) {
        // A broken template is content's fault: say which one, make nothing.
        engine::Log::Error(std::string("ResourceManager::LoadAsset(): ") + assetName + ": " + e.what());
        return nullptr;
    }
}

std::string ResourceManager::TypeNameOf(const std::type_info& type) { return engine::ShortTypeName(type); }
