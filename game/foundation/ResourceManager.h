// Loads assets packed with the game, with a cache, and instantiates templates into the scene.
#pragma once

#include "engine/core/Node.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Resources.h"
#include "game/foundation/Dbg.h"

#include <map>
#include <memory>
#include <string>

class ResourceManager {
public:
    // Alias table from asset name to resource path (empty in the game: names pass through).
    static inline std::map<std::string, std::string> paths;
    // Cache: resource path -> loaded asset. Never emptied.
    static inline std::map<std::string, std::shared_ptr<engine::Asset>> ht;
    // Parent of new instances when none is given (unset: the scene root).
    static inline engine::Ref<engine::Node> DefaultFather;

    template <class T> static std::shared_ptr<T> LoadResource(const std::string& path, bool isCatch, bool instantiate = false);
    template <class T> static T* LoadAsset(const std::string& assetName, bool isCache, engine::Node* father);
    template <class T> static T* LoadAsset(bool isCache);
    // How many times a resource was read from the packed files (the cache's effect is testable).
    static inline int loadCount = 0;

private:
    static std::shared_ptr<engine::Asset> LoadUntyped(const std::string& path, std::type_index type);
    static engine::Node* InstantiateTemplate(const std::string& assetName, bool isCache, engine::Node* father);
    static std::string TypeNameOf(const std::type_info& type);
};

template <class T> std::shared_ptr<T> ResourceManager::LoadResource(const std::string& path, bool isCatch, bool) {
    if (auto it = ht.find(path); it != ht.end()) return std::dynamic_pointer_cast<T>(it->second);
    std::shared_ptr<engine::Asset> asset = LoadUntyped(path, typeid(T));
    if (!asset) {
        Dbg::LogError("Resource not found " + path);
        return nullptr;
    }
    if (isCatch) ht[path] = asset;
    return std::dynamic_pointer_cast<T>(asset);
}

template <class T> T* ResourceManager::LoadAsset(const std::string& assetName, bool isCache, engine::Node* father) {
    engine::Node* node = InstantiateTemplate(assetName, isCache, father);
    if (!node) return nullptr;
    if constexpr (std::is_same_v<T, engine::Node>) return node;
    else return node->GetComponent<T>();
}

template <class T> T* ResourceManager::LoadAsset(bool isCache) {
    return LoadAsset<T>(TypeNameOf(typeid(T)), isCache, nullptr);
}
