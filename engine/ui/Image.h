// An image: a sprite (or a plain rectangle of its colour) drawn simple, nine-sliced or filled.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/anim/EnumField.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Graphic.h"

#include <memory>

namespace engine {

class Image : public Graphic {
public:
    using Type = UIImageType;
    using FillMethod = UIFillMethod;

    AssetRef<Sprite> sprite;
    // Drawn instead of `sprite` while set (a button's pressed or disabled look).
    std::shared_ptr<Sprite> overrideSprite;
    Type type = Type::Simple;
    bool preserveAspect = false;
    bool fillCenter = true;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
    float pixelsPerUnitMultiplier = 1;

    std::string TypeName() const override { return "Image"; }
    const std::shared_ptr<Sprite>& ActiveSprite() const {
        return overrideSprite ? overrideSprite : static_cast<const std::shared_ptr<Sprite>&>(sprite);
    }
    void SetFillAmount(float v);

    void Draw(UIDrawList& list, const Matrix4x4& toScreen, float groupAlpha) override;
    // The sprite's size in canvas units (pixels at 100 pixels per unit).
    float PreferredWidth() const override;
    float PreferredHeight() const override;
};

TRAYFALL_ENUM_FIELD(UIImageType, "Simple", "Sliced", "Tiled", "Filled")
TRAYFALL_ENUM_FIELD(UIFillMethod, "Horizontal", "Vertical", "Radial90", "Radial180", "Radial360")

} // namespace engine
