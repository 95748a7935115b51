/*
 * Fits the play area to the UI resolution: pixel sizes become scene units, and from them come the
 * camera's view, the floor, the tray row and the four walls. The layout runs once at game
 * initialisation; after that the object is only shown when a level starts and hidden when the game
 * goes idle.
 */
#include "game/board/Terrain.h"

#include "game/foundation/ExtensionsScene.h"
#include "game/ui/UIManager.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"

namespace {
// Scene units per UI pixel.
constexpr float Unit = 0.01f;
} // namespace

void Terrain::GameInit() {
    UIFrameWork::Vector2Int resolution = UIFrameWork::UIManager::Instance()->Resolution;
    Layout(static_cast<float>(resolution.x), static_cast<float>(resolution.y));
}

void Terrain::Layout(float W, float H) {
    // Half the screen height in scene units: 1920 pixels give 9.6.
    if (engine::Camera* camera = engine::Camera::Main())
        camera->orthographicSize = H / 200;
    if (bg)
        bg->receiveShadows = true;
    GetNode().SetActive(false);

    float w = W * Unit;
    float h = (H - spaceTop - spaceMiddle) * Unit;
    // The centre of the area left between the top and middle margins. With H 1920, spaceTop 200
    // and spaceMiddle 400, h is 13.2 and z0 is 1, so the area runs from -5.6 to 7.6.
    float z0 = (spaceMiddle - spaceTop) * Unit * 0.5f;
    BorderRect = engine::Rect(0, z0, w, h);

    if (trPlane) {
        trPlane->SetLocalScale({w * 0.1f, 1, h * 0.1f});
        Extensions::SetLocalZ(*trPlane, z0);
    }
    // The setting counts pixels up from the bottom edge of the screen, while scene z is 0 at its
    // middle.
    if (trResult)
        Extensions::SetLocalZ(*trResult, (resultScreenPosY - H * 0.5f) * Unit);
    for (auto [wall, side] : {std::pair{trLeft.Get(), -1.0f}, std::pair{trRight.Get(), 1.0f}})
        if (wall) {
            Extensions::SetLocalScaleZ(*wall, h);
            Extensions::SetLocalX(*wall, side * w / 2);
            Extensions::SetLocalZ(*wall, z0);
        }
    for (auto [wall, side] : {std::pair{trBottom.Get(), -1.0f}, std::pair{trTop.Get(), 1.0f}})
        if (wall) {
            Extensions::SetLocalScaleX(*wall, w);
            // The extra half unit moves the wall's centre outwards, so a wall one unit thick
            // touches the area's edge with its inner face.
            Extensions::SetLocalZ(*wall, z0 + side * (h / 2 + 0.5f));
        }
}

void Terrain::GameIdle() {
    GetNode().SetActive(false);
}

void Terrain::GameStart() {
    GetNode().SetActive(true);
}

TRAYFALL_COMPONENT(Terrain) {
    type.Field("resultScreenPosY", &Terrain::resultScreenPosY)
        .Field("bg", &Terrain::bg)
        .Field("trPlane", &Terrain::trPlane)
        .Field("trResult", &Terrain::trResult)
        .Field("trLeft", &Terrain::trLeft)
        .Field("trRight", &Terrain::trRight)
        .Field("trBottom", &Terrain::trBottom)
        .Field("trTop", &Terrain::trTop)
        .Field("spaceTop", &Terrain::spaceTop)
        .Field("spaceBottom", &Terrain::spaceBottom)
        .Field("spaceMiddle", &Terrain::spaceMiddle)
        .Field("resultContents", &Terrain::resultContents);
}
