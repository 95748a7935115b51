/*
 * Connects file extensions to the code that turns such files into textures, sprites, models, fonts
 * and materials. A static initialiser at the end registers one loader per asset type with
 * Resources. Texture and sprite loaders share CachedTexture, so a sprite and a direct texture
 * request for the same path use one Texture. Material files go through ParseMaterial, which asks
 * Resources for the textures they name.
 */
#include "engine/render/ResourceLoaders.h"

#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/io/Resources.h"
#include "engine/render/Model.h"
#include "engine/render/Sprite.h"
#include "engine/render/Text.h"
#include "engine/render/Texture.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <map>

namespace engine {
namespace {

std::shared_ptr<Texture> CachedTexture(const std::filesystem::path& file) {
    static std::map<std::string, std::shared_ptr<Texture>> cache;
    // The path is used as spelled, so two spellings of one file make two entries. The cache owns a
    // reference, which keeps a texture alive after its users let go.
    std::string key = file.string();
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    std::string why;
    auto tex = Texture::LoadFile(file, &why);
    if (!tex) {
        Log::Error("Texture::Load(): " + key + ": " + why);
        // Failures aren't cached, so the next request tries the file again.
        return nullptr;
    }
    tex->SetName(file.stem().string());
    cache[key] = tex;
    return tex;
}


} // namespace

// Builds a material from JSON text, all or nothing: one malformed entry drops the half-filled
// material and returns null. A section that is absent or not an object is skipped without an
// error. `error` may be null and is written only on failure.
std::shared_ptr<Material> ParseMaterial(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<Material> {
        if (error)
            *error = why;
        return nullptr;
    };
    // The false turns exceptions off; a syntax error then comes back as a discarded value, which
    // the next check catches.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return fail("not a JSON object");
    auto shader = j.find("shader");
    if (shader != j.end() && !shader->is_string())
        return fail("\"shader\" is not a name");
    auto mat = std::make_shared<Material>(shader != j.end() ? shader->get<std::string>() : "Standard");
    if (auto it = j.find("floats"); it != j.end() && it->is_object())
        for (auto& [k, v] : it->items()) {
            if (!v.is_number())
                return fail("float \"" + k + "\" is not a number");
            mat->SetFloat(k, v.get<float>());
        }
    if (auto it = j.find("colors"); it != j.end() && it->is_object())
        for (auto& [k, v] : it->items()) {
            float f[4];
            if (!ReadJsonFloats(v, f, 4))
                return fail("colour \"" + k + "\" is not four numbers");
            mat->SetColor(k, {f[0], f[1], f[2], f[3]});
        }
    if (auto it = j.find("vectors"); it != j.end() && it->is_object())
        for (auto& [k, v] : it->items()) {
            float f[4];
            if (!ReadJsonFloats(v, f, 4))
                return fail("vector \"" + k + "\" is not four numbers");
            mat->SetVector(k, {f[0], f[1], f[2], f[3]});
        }
    if (auto it = j.find("textures"); it != j.end() && it->is_object())
        for (auto& [k, v] : it->items()) {
            if (!v.is_string())
                return fail("texture \"" + k + "\" is not a resource name");
            // A missing texture is logged but doesn't fail the material; the slot is set to null
            // and loading goes on.
            auto tex = Resources::Load<Texture>(v.get<std::string>());
            if (!tex)
                Log::Error("Material::Load(): texture \"" + v.get<std::string>() + "\" is missing");
            mat->SetTexture(k, tex);
        }
    return mat;
}

void RegisterRenderLoaders() {
    Resources::RegisterLoader(
        typeid(Texture), {".png", ".jpg", ".jpeg"},
        [](const std::filesystem::path& f) -> std::shared_ptr<Asset> { return CachedTexture(f); });
    // Same extensions as Texture, registered under another type. One Sprite is kept per path, so
    // its users share it. A null texture needs no message here because CachedTexture has already
    // logged the reason.
    Resources::RegisterLoader(typeid(Sprite), {".png", ".jpg", ".jpeg"},
                              [](const std::filesystem::path& f) -> std::shared_ptr<Asset> {
                                  static std::map<std::string, std::shared_ptr<Sprite>> cache;
                                  if (auto it = cache.find(f.string()); it != cache.end())
                                      return it->second;
                                  auto tex = CachedTexture(f);
                                  if (!tex)
                                      return nullptr;
                                  auto sprite = Sprite::FromTexture(tex);
                                  cache[f.string()] = sprite;
                                  return sprite;
                              });
    Resources::RegisterLoader(typeid(Model), {".glb", ".gltf"},
                              [](const std::filesystem::path& f) -> std::shared_ptr<Asset> { return Model::Load(f); });
    Resources::RegisterLoader(typeid(Font), {".ttf", ".otf", ".ttc"},
                              [](const std::filesystem::path& f) -> std::shared_ptr<Asset> { return Font::Load(f); });
    // Unlike the sprite loader this keeps no cache: each run reads the file and builds a new
    // Material.
    Resources::RegisterLoader(typeid(Material), {".mat"}, [](const std::filesystem::path& f) -> std::shared_ptr<Asset> {
        std::ifstream in(f, std::ios::binary);
        // The iterators read the stream buffer directly and leave the stream's state flags alone,
        // so `in` below still tells whether the file opened. An empty file therefore reaches
        // ParseMaterial and is reported as not a JSON object.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string why;
        auto mat = in ? ParseMaterial(text, &why) : nullptr;
        if (!mat)
            Log::Error("Material::Load(): " + f.string() + ": " + (in ? why : "cannot open the file"));
        return mat;
    });
}

namespace {
// The initialiser exists for its side effect, registering the loaders during static
// initialisation. In a static library, the linker takes in this object file only if something
// refers to a symbol in it, such as RegisterRenderLoaders.
const bool registered = [] {
    RegisterRenderLoaders();
    return true;
}();
} // namespace

} // namespace engine
