/*
 * Sets the camera's size once, on Awake, so a later change of screen shape needs another
 * AdjustOrthographic call.
 */
#include "game/ui/CameraScaler.h"

#include "engine/core/Prefab.h"
#include "engine/render/Screen.h"

TRAYFALL_COMPONENT(CameraScaler) {
    type.Field("camera", &CameraScaler::camera);
}

void CameraScaler::Awake() {
    if (!camera)
        camera = CachedComponent<engine::Camera>();
    AdjustOrthographic();
}

void CameraScaler::AdjustOrthographic() {
    engine::Camera* cam = camera.Get();
    int width = engine::Screen::Width();
    if (!cam || width <= 0)
        return;
    // A 1080 x 1920 screen gives 1920 * 5.4 / 1080 = 9.6.
    cam->orthographicSize = static_cast<float>(engine::Screen::Height()) * 5.4f / static_cast<float>(width);
}
