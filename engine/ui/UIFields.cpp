/*
 * Reads and writes the UI's small structures as JSON for prefabs. Colour blocks and sprite states
 * are objects keyed by field name, while a RectOffset is a plain array of four numbers. Read and
 * Write of a structure must agree on names and order, or saved prefabs would not load again.
 */
#include "engine/ui/UIFields.h"

#include "engine/core/Prefab.h"
#include "engine/render/AssetFields.h"

namespace engine {

// Fields missing from the JSON keep the value already in v, so a prefab may list only what differs
// from the defaults. A failure partway leaves the fields read before it changed.
void FieldTraits<ColorBlock, void>::Read(ColorBlock& v, const Json& j, InstantiateContext& ctx,
                                         const std::string& where) {
    if (!j.is_object())
        throw PrefabError("Prefab::Instantiate(): " + where + " must be an object");
    for (auto& [k, value] : j.items()) {
        // Extends the path used in error messages: key "fadeDuration" under "colors" is reported
        // as "colors.fadeDuration".
        std::string w = where + "." + k;
        if (k == "normalColor")
            FieldTraits<Color>::Read(v.normalColor, value, ctx, w);
        else if (k == "highlightedColor")
            FieldTraits<Color>::Read(v.highlightedColor, value, ctx, w);
        else if (k == "pressedColor")
            FieldTraits<Color>::Read(v.pressedColor, value, ctx, w);
        else if (k == "disabledColor")
            FieldTraits<Color>::Read(v.disabledColor, value, ctx, w);
        else if (k == "colorMultiplier")
            FieldTraits<float>::Read(v.colorMultiplier, value, ctx, w);
        else if (k == "fadeDuration")
            FieldTraits<float>::Read(v.fadeDuration, value, ctx, w);
        else
            throw PrefabError("Prefab::Instantiate(): " + where + " has no field \"" + k + "\"");
    }
}

// Writes out the whole block, defaults included. A field added to ColorBlock needs an entry here
// and a branch in Read, which rejects names it does not know.
Json FieldTraits<ColorBlock, void>::Write(const ColorBlock& v, const SerializeContext& ctx) {
    return Json{{"normalColor", FieldTraits<Color>::Write(v.normalColor, ctx)},
                {"highlightedColor", FieldTraits<Color>::Write(v.highlightedColor, ctx)},
                {"pressedColor", FieldTraits<Color>::Write(v.pressedColor, ctx)},
                {"disabledColor", FieldTraits<Color>::Write(v.disabledColor, ctx)},
                {"colorMultiplier", v.colorMultiplier},
                {"fadeDuration", v.fadeDuration}};
}

// Works like the colour block: absent sprites keep their current reference and unknown names
// throw. There is no key for a normal sprite, because that state uses the image's own.
void FieldTraits<SpriteState, void>::Read(SpriteState& v, const Json& j, InstantiateContext& ctx,
                                          const std::string& where) {
    if (!j.is_object())
        throw PrefabError("Prefab::Instantiate(): " + where + " must be an object");
    for (auto& [k, value] : j.items()) {
        std::string w = where + "." + k;
        if (k == "highlightedSprite")
            FieldTraits<AssetRef<Sprite>>::Read(v.highlightedSprite, value, ctx, w);
        else if (k == "pressedSprite")
            FieldTraits<AssetRef<Sprite>>::Read(v.pressedSprite, value, ctx, w);
        else if (k == "disabledSprite")
            FieldTraits<AssetRef<Sprite>>::Read(v.disabledSprite, value, ctx, w);
        else
            throw PrefabError("Prefab::Instantiate(): " + where + " has no field \"" + k + "\"");
    }
}

Json FieldTraits<SpriteState, void>::Write(const SpriteState& v, const SerializeContext& ctx) {
    return Json{{"highlightedSprite", FieldTraits<AssetRef<Sprite>>::Write(v.highlightedSprite, ctx)},
                {"pressedSprite", FieldTraits<AssetRef<Sprite>>::Write(v.pressedSprite, ctx)},
                {"disabledSprite", FieldTraits<AssetRef<Sprite>>::Write(v.disabledSprite, ctx)}};
}

void FieldTraits<RectOffset, void>::Read(RectOffset& v, const Json& j, InstantiateContext& ctx,
                                         const std::string& where) {
    // [left, right, top, bottom]
    float f[4];
    (void)ctx;
    // The numbers go through a temporary array, so v is assigned only after all four have been
    // read.
    detail::ReadFloats(j, f, 4, where);
    v = RectOffset{f[0], f[1], f[2], f[3]};
}

Json FieldTraits<RectOffset, void>::Write(const RectOffset& v, const SerializeContext&) {
    // The order must match the one in Read, since an array has no names to tell the sides apart.
    return Json::array({v.left, v.right, v.top, v.bottom});
}

} // namespace engine
