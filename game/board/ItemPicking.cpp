// Which item a touch takes: the one the ray through the touch meets, or else the nearest one the
// player sees around it. A finger covers more than a pixel, and a small kind is a small target.
#include "game/board/Item.h"
#include "game/board/ItemManager.h"

#include "engine/core/Node.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"

#include <cmath>

namespace {

// Touch rays reach this far into the scene.
constexpr float RayLength = 100;

// The item seen at a screen point: the first the ray through it meets.
Item* SeenAt(const engine::Camera& camera, engine::Vector2 p) {
    engine::Ray ray = camera.ScreenPointToRay({p.x, p.y, 0});
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray.origin, ray.direction, hit, RayLength, engine::LayerMask::GetMask({"Item"})))
        return nullptr;
    return hit.node ? hit.node->GetComponentInParent<Item>() : nullptr;
}

} // namespace

Item* ItemManager::ItemUnder(engine::Vector2 p) const {
    const engine::Camera* camera = mainCamera.Get();
    if (!camera)
        return nullptr;
    if (Item* item = SeenAt(*camera, p))
        return item;
    // A touch on a button beside the board is the button's, not the nearest item's.
    if (engine::EventSystem::RaycastTop(p))
        return nullptr;
    // Rings of points around the touch, nearest first, a few pixels apart: the first ring that
    // sees an item where no UI covers it holds the nearest one seen (to within the rings' spacing).
    float tolerance = TapTolerance * static_cast<float>(engine::Screen::Width()) / TapReferenceWidth;
    constexpr int Rings = 6, PointsPerRing = 16;
    for (int r = 1; r <= Rings; ++r) {
        float radius = tolerance * static_cast<float>(r) / Rings;
        for (int k = 0; k < PointsPerRing; ++k) {
            float a = 2 * engine::Mathf::PI * (static_cast<float>(k) + 0.5f * static_cast<float>(r % 2)) / PointsPerRing;
            engine::Vector2 q{p.x + radius * std::cos(a), p.y + radius * std::sin(a)};
            if (Item* item = SeenAt(*camera, q); item && !engine::EventSystem::RaycastTop(q))
                return item;
        }
    }
    return nullptr;
}
