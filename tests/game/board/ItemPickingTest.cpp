// Which item a touch takes: the one under it, else the nearest one seen within the tap tolerance,
// which grows with the screen as the board does.
#include "tests/game/board/BoardFixture.h"

#include "engine/physics/LayerMask.h"

namespace {

using ItemPickingTest = BoardTest;

// The screen x where the item's right edge is, seen along the row through its middle.
float RightEdge(const Item* item, engine::Vector2 middle) {
    float x = middle.x;
    while (x < middle.x + 400) {
        engine::Ray ray = engine::Camera::Main()->ScreenPointToRay({x + 1, middle.y, 0});
        engine::RaycastHit hit;
        bool seen = engine::Physics::Raycast(ray.origin, ray.direction, hit, 100, engine::LayerMask::GetMask({"Item"}));
        if (!seen || hit.node->GetComponentInParent<Item>() != item)
            break;
        x += 1;
    }
    return x;
}

TEST_F(ItemPickingTest, ATouchBesideAnItemTakesItWithinTheToleranceOfTheScreen) {
    Play();
    Item* item = SpawnRow({A})[0];
    struct Case {
        const char* name;
        int width, height;
        float beside; // pixels right of the item's edge
        bool taken;
    } cases[] = {
        {"on the item", 540, 960, -2, true},
        {"just beside it", 540, 960, 6, true},
        {"within 24 px", 540, 960, 20, true},
        {"beyond 24 px", 540, 960, 30, false},
        {"within 48 px on a screen twice as wide", 1080, 1920, 40, true},
        {"beyond 48 px there", 1080, 1920, 56, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Screen::SetSize(c.width, c.height);
        engine::Vector2 middle = ScreenOf(item);
        float edge = RightEdge(item, middle);
        EXPECT_EQ(board->ItemUnder({edge + c.beside, middle.y}), c.taken ? item : nullptr);
    }
    engine::Screen::SetSize(540, 960);
}

TEST_F(ItemPickingTest, OfTwoItemsBesideATouchTheNearerOneIsTaken) {
    Play();
    Item* left = Spawn(A, -1.2f, 2.0f);
    Item* right = Spawn(B, 1.2f, 2.0f);
    rt.RunFor(1.0);
    engine::Vector2 l = ScreenOf(left);
    float leftEdge = RightEdge(left, l);
    // Between the two, a little nearer the left one's edge.
    engine::Vector2 touch{leftEdge + 8, l.y};
    EXPECT_EQ(board->ItemUnder(touch), left);
    // The touch that a player makes there selects it and, lifted, sends it to the tray.
    rt.InjectPointerDown(touch);
    rt.RunFrames(1);
    EXPECT_EQ(board->selectedItem.Get(), left);
    rt.InjectPointerUp(touch);
    rt.RunFrames(1);
    EXPECT_TRUE(InTray(left));
    EXPECT_FALSE(InTray(right));
}

} // namespace
