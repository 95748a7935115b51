// Keeps an orthographic camera 10.8 world units wide on every screen shape: on creation its
// orthographic size (half the view's height) becomes screen height x 5.4 / screen width.
#pragma once

#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "game/foundation/Singletons.h"

class CameraScaler : public OptimizedComponent {
public:
    engine::Ref<engine::Camera> camera; // the camera on this node when not wired

    std::string TypeName() const override { return "CameraScaler"; }
    void Awake() override;
    void AdjustOrthographic();
};
