// A picture cut from a texture: the whole texture, or one cell of an atlas.
#pragma once

#include "engine/core/Math.h"
#include "engine/io/Resources.h"
#include "engine/render/Rect.h"
#include "engine/render/Texture.h"

#include <memory>

namespace engine {

class Sprite : public Asset {
public:
    // `rect` in texture pixels with (x, y) its top-left corner (the rows of an image file run top
    // down, as atlas packers write them). `pivot` is normalised with (0, 0) the bottom-left corner.
    // `border` holds the nine-slice margins in pixels: x left, y bottom, z right, w top.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100.0f, Vector4 border = {});
    // The whole texture, pivot in the middle.
    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> texture, float pixelsPerUnit = 100.0f);

    const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
    Rect PixelRect() const { return rect_; }
    Vector2 Pivot() const { return pivot_; }
    float PixelsPerUnit() const { return pixelsPerUnit_; }
    Vector4 Border() const { return border_; }
    void SetBorder(Vector4 border) { border_ = border; }
    bool HasBorder() const { return border_.x > 0 || border_.y > 0 || border_.z > 0 || border_.w > 0; }
    // Size in pixels.
    Vector2 Size() const { return {rect_.width, rect_.height}; }
    // Texture coordinates of the left, right, bottom and top edges (v runs down the image).
    float U0() const;
    float U1() const;
    float VBottom() const;
    float VTop() const;

private:
    std::shared_ptr<Texture> texture_;
    Rect rect_;
    Vector2 pivot_{0.5f, 0.5f};
    float pixelsPerUnit_ = 100.0f;
    Vector4 border_{};
};

} // namespace engine
