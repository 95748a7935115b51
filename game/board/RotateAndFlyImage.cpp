/*
 * Adds up frame time and moves the image to its next sprite when the interval has passed, wrapping
 * after the last.
 */
#include "game/board/RotateAndFlyImage.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Image.h"

void RotateAndFlyImage::Start() {
    index = engine::Random::Range(0, static_cast<int>(sprites.size()));
    Show();
}

void RotateAndFlyImage::Update() {
    rotateTime += engine::Time::DeltaTime();
    if (rotateTime > interval && !sprites.empty()) {
        index = (index + 1) % static_cast<int>(sprites.size());
        Show();
        // Dropping the excess time means at most one step per update, even after a long frame.
        rotateTime = 0;
    }
}

void RotateAndFlyImage::Show() {
    if (!_image)
        _image = CachedImage();
    // With no sprites the image keeps what it had.
    if (_image && index >= 0 && static_cast<size_t>(index) < sprites.size())
        _image->sprite = sprites[static_cast<size_t>(index)];
}

TRAYFALL_COMPONENT(RotateAndFlyImage) {
    type.Field("interval", &RotateAndFlyImage::interval).Field("sprites", &RotateAndFlyImage::sprites);
}
