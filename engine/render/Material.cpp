/*
 * Keeps shader properties in four maps, one per value type, and flattens the ones read on each
 * draw into a cached struct. Every setter writes its map or the shader name and then raises
 * version_; Surface() compares that counter with the one it last built from and repeats the
 * lookups only when they differ. A new setter must raise it too, or draws keep the old values.
 */
#include "engine/render/Material.h"

#include <algorithm>

namespace engine {

Material::Material(std::string shader) : shader_(std::move(shader)) {}

// The copy shares the textures but has its own maps, so the raw mainTexture pointer in a copied
// cache stays valid: the clone holds that texture as well.
std::shared_ptr<Material> Material::Clone() const {
    auto m = std::make_shared<Material>(*this);
    m->SetName(Name());
    return m;
}

template <class M, class V> static V Find(const M& map, std::string_view name, V fallback) {
    auto it = map.find(name);
    return it == map.end() ? fallback : it->second;
}

// The maps compare with std::less<>, so the search takes the string_view directly and a
// std::string is built only for a new name.
template <class M, class V> static void Put(M& map, std::string_view name, V value) {
    auto it = map.find(name);
    if (it == map.end())
        map.emplace(std::string(name), std::move(value));
    else
        it->second = std::move(value);
}

float Material::GetFloat(std::string_view name, float fallback) const {
    return Find(floats_, name, fallback);
}
void Material::SetFloat(std::string_view name, float value) {
    Put(floats_, name, value);
    // Raised even when the value is unchanged.
    ++version_;
}
Color Material::GetColor(std::string_view name, Color fallback) const {
    return Find(colors_, name, fallback);
}
void Material::SetColor(std::string_view name, Color value) {
    Put(colors_, name, value);
    ++version_;
}
Vector4 Material::GetVector(std::string_view name, Vector4 fallback) const {
    return Find(vectors_, name, fallback);
}
void Material::SetVector(std::string_view name, Vector4 value) {
    Put(vectors_, name, value);
    ++version_;
}
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    return Find(textures_, name, std::shared_ptr<Texture>());
}
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    Put(textures_, name, std::move(texture));
    ++version_;
}

void Material::SetShader(std::string shader) {
    shader_ = std::move(shader);
    ++version_;
}

const MaterialSurface& Material::Surface() const {
    // version_ starts at 1 and surfaceVersion_ at 0, so the first call always fills the struct.
    if (surfaceVersion_ == version_)
        return surface_;
    MaterialSurface& s = surface_;
    // Names match exactly, case included: "standard" gives Other.
    s.shader = shader_ == "Standard"       ? ShaderKind::Standard
               : shader_ == "Unlit"        ? ShaderKind::Unlit
               : shader_ == "UI/Default"   ? ShaderKind::UIDefault
               : shader_ == "UI/GuideMask" ? ShaderKind::UIGuideMask
                                           : ShaderKind::Other;
    s.color = GetMainColor();
    auto tex = textures_.find("_MainTex");
    s.mainTexture = tex == textures_.end() ? nullptr : tex->second.get();
    s.outlineFactor = GetFloat("_OutlineFactor");
    // An unset outline colour reads as white below, so this flag tells it from a white that was
    // set.
    s.hasOutlineColor = colors_.count("_OutlineColor") > 0;
    s.outlineColor = GetColor("_OutlineColor");
    // A stored 1.5 reads as 1 here, while GetFloat still returns 1.5.
    s.glossiness = std::clamp(GetFloat("_Glossiness"), 0.0f, 1.0f);
    s.edgeWidth = GetFloat("_EdgeWidth");
    s.roundness = GetFloat("_Roundness");
    s.center = GetVector("_Center");
    s.extentX = GetFloat("_EXTENX");
    s.extentY = GetFloat("_EXTENY");
    s.radius = GetFloat("_Silder");
    surfaceVersion_ = version_;
    return s;
}

bool Material::HasProperty(std::string_view name) const {
    return floats_.count(name) || colors_.count(name) || vectors_.count(name) || textures_.count(name);
}

} // namespace engine
