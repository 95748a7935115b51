// Asset bundles: named assets (pictures, sprite atlases, prefabs, clips, controllers, materials,
// texts) packed into one file and opened from memory. While a bundle is open its assets are found
// by name through AssetLookup (prefab fields, controllers naming clips), before the packed resources.
//
// File format, all integers little-endian:
//   "TFAB"                         magic
//   u32 version                    1
//   u16 length, bytes              the bundle's name (UTF-8)
//   u32 count                      number of entries
//   count x entry:                 u8 kind, u16 name length, name bytes, u64 offset, u64 size, u32 crc32
//   data                           the entries' bytes; offsets count from the start of the data
//   u32 crc32                      of every byte before it
// Kinds: 1 picture (PNG), 2 sprite table (JSON, as SpriteAtlas.h describes, "texture" naming a
// picture entry of the bundle; sprite names are the full names they are found by), 3 prefab
// (JSON node tree), 4 clip (JSON), 5 controller (JSON), 6 material (JSON: {"shader": ...,
// "floats": {...}, "colors": {...}, "vectors": {...}, "textures": {"_MainTex": "picture entry"}}),
// 7 text. A bundle whose bytes fail any check does not open: the error says which check.
#pragma once

#include "engine/io/Resources.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

class SpriteAtlas;

enum class BundleEntryKind : uint8_t {
    Picture = 1,
    SpriteTable = 2,
    Prefab = 3,
    Clip = 4,
    Controller = 5,
    Material = 6,
    Text = 7
};

class AssetBundle {
public:
    static constexpr uint32_t Version = 1;

    // Opens a bundle from its bytes. None, and `error` saying why, when they are not a whole bundle.
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes, std::string* error = nullptr);
    // Bundles opened and not unloaded, in opening order.
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();

    ~AssetBundle();

    const std::string& Name() const { return name_; }
    bool Contains(std::string_view assetName) const;
    std::vector<std::string> GetAllAssetNames() const;
    // The asset as T (PrefabAsset, Texture, Sprite, SpriteAtlas, AnimationClip, AnimatorController,
    // Material, TextAsset), decoded on first use; none when absent or of another kind.
    std::shared_ptr<Asset> LoadAsset(std::string_view name, std::type_index type);
    template <class T> std::shared_ptr<T> LoadAsset(std::string_view name) {
        return std::dynamic_pointer_cast<T>(LoadAsset(name, typeid(T)));
    }
    // Closes the bundle: its assets are no longer found by name (assets in use stay alive).
    void Unload(bool unloadAllLoadedObjects = false);

    // Writes bundles (the pack tool).
    class Builder {
    public:
        explicit Builder(std::string name) : name_(std::move(name)) {}
        void Add(BundleEntryKind kind, std::string name, std::string bytes);
        size_t Count() const { return entries_.size(); }
        std::string Build() const;

    private:
        struct Entry {
            BundleEntryKind kind;
            std::string name;
            std::string bytes;
        };
        std::string name_;
        std::vector<Entry> entries_;
    };

    static uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);

private:
    struct Entry {
        BundleEntryKind kind;
        std::string name;
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    AssetBundle() = default;
    std::string_view Bytes(const Entry& e) const;
    std::shared_ptr<Asset> Decode(const Entry& e);
    std::shared_ptr<SpriteAtlas> Atlas(const std::string& tableEntry);

    std::string name_;
    std::string data_; // the file
    size_t dataStart_ = 0;
    std::map<std::string, Entry, std::less<>> entries_;
    std::map<std::string, std::string, std::less<>> spriteToTable_; // sprite name -> its table entry
    std::map<std::string, std::shared_ptr<Asset>, std::less<>> decoded_;
    bool loaded_ = false;
};

} // namespace engine
