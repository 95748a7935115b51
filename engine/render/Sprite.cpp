/*
 * Builds sprites and turns their pixel rectangles into texture coordinates. FromTexture ends in
 * Create, which puts Texture::White() in place of a null texture, so the getters need no check.
 */
#include "engine/render/Sprite.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                       Vector4 border) {
    auto s = std::make_shared<Sprite>();
    s->texture_ = texture ? std::move(texture) : Texture::White();
    s->rect_ = rect;
    s->pivot_ = pivot;
    s->pixelsPerUnit_ = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    s->border_ = border;
    return s;
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture, float pixelsPerUnit) {
    // Replaced here as well as in Create, since the size is read first.
    if (!texture)
        texture = Texture::White();
    Rect r{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    return Create(std::move(texture), r, {0.5f, 0.5f}, pixelsPerUnit);
}

// In a texture 256 wide, x 64 and width 32 give U0 0.25 and U1 0.375.
float Sprite::U0() const {
    return rect_.x / static_cast<float>(texture_->Width());
}
float Sprite::U1() const {
    return (rect_.x + rect_.width) / static_cast<float>(texture_->Width());
}
float Sprite::VTop() const {
    return rect_.y / static_cast<float>(texture_->Height());
}
float Sprite::VBottom() const {
    return (rect_.y + rect_.height) / static_cast<float>(texture_->Height());
}

} // namespace engine
