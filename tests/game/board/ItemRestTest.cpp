#include "tests/game/board/BoardFixture.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

using engine::Vector3;

namespace {

// What the automatic player and a player's eye take for "lying still".
constexpr float RestSpeed = 0.1f, RestSpin = 0.1f;
// Seconds a dropped item may take to come to rest (one stood on its end may rock a while before
// it tips over and lies still).
constexpr double SettleLimit = 6.0;

struct Drop {
    const char* name;
    Vector3 euler; // the pose it is let go in
    // Where it lands, relative to the play area: 0 the middle, -1 against the lower or left wall.
    float wallX, wallZ;
};

const Drop Drops[] = {
    {"Upright", {0, 0, 0}, 0, 0},
    {"OnItsSide", {90, 0, 0}, 0, 0},
    {"OnItsEnd", {0, 0, 90}, 0, 0},
    {"Tumbled", {37, 53, 21}, 0, 0},
    {"AgainstTheLowerWall", {0, 30, 0}, 0, -1},
    {"TumbledAgainstTheLowerWall", {60, 10, 75}, 0, -1},
    {"AgainstTheLeftWall", {0, 70, 0}, -1, 0},
};

struct Report {
    double restedAt = -1; // seconds after the drop from which on the item stayed at rest; -1 never
    float speed = 0, spin = 0, lowest = 0;
};

// The lowest point of the item's collision hull, in world space.
float LowestPoint(const Item& item) {
    auto* hull = item.GetNode().GetComponentInChildren<engine::ConvexHullCollider>(true);
    const engine::Transform& t = hull->GetTransform();
    float lowest = 1e9f;
    for (Vector3 p : hull->HullVertices())
        lowest = std::min(lowest, t.TransformPoint(p).y);
    return lowest;
}

class ItemRestTest : public BoardTest {
protected:
    // Drops one item of `id` as the bag drops it (from above, at the drop speed) and watches it.
    Report Watch(int id, const Drop& drop) {
        const XlsxInfo::ItemInfo& record = GameData::ItemInfoDic().at(id);
        Item* item = ResourceManager::LoadAsset<Item>(record.pathName + record.prefabName, false,
                                                      &board->itemContent->GetNode());
        engine::Rect area = terrain->BorderRect;
        float x = drop.wallX < 0 ? -area.width / 2 + 0.9f : 0.0f;
        float z = drop.wallZ < 0 ? area.y - area.height / 2 + 0.6f : area.y;
        item->GetTransform().SetPosition({x, 3.0f, z});
        item->GetTransform().SetEulerAngles(drop.euler);
        item->Init(record.Clone());
        if (drop.wallX < 0 || drop.wallZ < 0) // pushed against the wall, as a pile pushes it
            item->itemRigidbody->SetVelocity({drop.wallX * 3, -20, drop.wallZ * 3});
        Report r;
        const double step = 1.0 / 60;
        for (double t = 0; t < 10.0; t += step) {
            rt.RunFrames(1);
            r.speed = item->itemRigidbody->Velocity().Magnitude();
            r.spin = item->itemRigidbody->AngularVelocity().Magnitude();
            bool rests = r.speed < RestSpeed && r.spin < RestSpin;
            if (!rests)
                r.restedAt = -1;
            else if (r.restedAt < 0)
                r.restedAt = t;
        }
        r.lowest = LowestPoint(*item);
        item->Release();
        rt.RunFrames(1);
        return r;
    }
};

// Every shipped kind, let go in several poses in the open and against the walls, comes to rest
// within a few seconds and lies on the floor instead of in it.
TEST_F(ItemRestTest, EveryKindComesToRestOnTheFloor) {
    Play();
    for (const auto& [id, info] : GameData::ItemInfoDic()) {
        for (const Drop& drop : Drops) {
            SCOPED_TRACE(info.prefabName + " " + drop.name);
            Report r = Watch(id, drop);
            EXPECT_GE(r.restedAt, 0) << "still moving after 10 s: " << r.speed << " units/s, " << r.spin << " rad/s";
            EXPECT_LE(r.restedAt, SettleLimit);
            EXPECT_GT(r.lowest, -0.01f) << "sunk into the floor";
            EXPECT_LT(r.lowest, 0.05f) << "floats above the floor";
        }
    }
}

} // namespace
