// How a surface is drawn: a shader by name and named float, colour, vector and texture properties.
// Shaders the renderer knows:
//   "Standard"     lit by the directional light (wrapped diffuse and a Blinn-Phong highlight as
//                  glossy as "_Glossiness", 0 to 1), sky-to-ground ambient and a fresnel rim;
//                  receives shadows; draws the selection outline when "_OutlineFactor" > 0 (width
//                  in the mesh's own units, colour "_OutlineColor") and a thin ink line of its own
//                  darker colour around its silhouette when "_EdgeWidth" > 0 (mesh units);
//                  "_Roundness" (0 to 1) shades a flat top as if domed, for a toy's rounded read.
//                  Colour "_Color", texture "_MainTex"; "_RimColor", "_RimPower" unused so far.
//   "Unlit"        "_Color" x "_MainTex", no light.
//   "UI/Default"   UI images and texts (the default when a UI element has no material).
//   "UI/GuideMask" a darkening overlay with a hole: circle of radius "_Silder" around "_Center"
//                  (x, y in the element's local units) united with the rounded rectangle of half
//                  size "_EXTENX" x "_EXTENY" around it; colour "_Color", edge and glow from
//                  "_Corner", "_Softness", "_RimColor", "_RimWidth" (UIGuideMaskShader.h).
// Unknown property names read as their fallback.
#pragma once

#include "engine/core/Math.h"
#include "engine/io/Resources.h"
#include "engine/render/Texture.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

enum class ShaderKind { Standard, Unlit, UIDefault, UIGuideMask, Other };

// The properties a renderer reads for every draw, looked up by name once per change of the material.
struct MaterialSurface {
    ShaderKind shader = ShaderKind::Standard;
    Color color = Color::White();        // "_Color"
    const Texture* mainTexture = nullptr; // "_MainTex" (the material holds it)
    float outlineFactor = 0;             // "_OutlineFactor"
    bool hasOutlineColor = false;        // "_OutlineColor" is set
    Color outlineColor = Color::White();
    float glossiness = 0;                // "_Glossiness"
    float edgeWidth = 0;                 // "_EdgeWidth"
    float roundness = 0;                 // "_Roundness"
    Vector4 center;                      // "_Center" (UI/GuideMask)
    float extentX = 0, extentY = 0;      // "_EXTENX", "_EXTENY"
    float radius = 0;                    // "_Silder"
};

class Material : public Asset {
public:
    explicit Material(std::string shader = "Standard");

    // A copy with its own properties (renderers of one instantiated model each get their own).
    std::shared_ptr<Material> Clone() const;

    const std::string& Shader() const { return shader_; }
    void SetShader(std::string shader);

    float GetFloat(std::string_view name, float fallback = 0.0f) const;
    void SetFloat(std::string_view name, float value);
    Color GetColor(std::string_view name, Color fallback = Color::White()) const;
    void SetColor(std::string_view name, Color value);
    Vector4 GetVector(std::string_view name, Vector4 fallback = {}) const;
    void SetVector(std::string_view name, Vector4 value);
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    bool HasProperty(std::string_view name) const;

    // Shorthands for "_Color" and "_MainTex".
    Color GetMainColor() const { return GetColor("_Color"); }
    void SetMainColor(Color c) { SetColor("_Color", c); }
    std::shared_ptr<Texture> MainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }

    // Changes with every property write and shader change (renderers that cache uniforms compare it).
    uint64_t Version() const { return version_; }
    const MaterialSurface& Surface() const;

private:
    std::string shader_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, Vector4, std::less<>> vectors_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
    uint64_t version_ = 1;
    mutable MaterialSurface surface_;
    mutable uint64_t surfaceVersion_ = 0;
};

} // namespace engine
