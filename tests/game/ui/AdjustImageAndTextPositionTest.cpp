/*
 * Checks that a row's images and texts are laid side by side, centred as one group, and that the
 * row's node grows to hold them. The tests change a child, run one frame and compare the positions
 * with sums worked out from the widths. The frame matters because the layout is redone by the
 * running component and not by the change itself.
 */
#include "game/ui/AdjustImageAndTextPosition.h"

#include "engine/render/Text.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/game/ui/UIWidgetFixture.h"

namespace {

class RowLayoutTest : public UIWidgetTest {
protected:
    RowLayoutTest() {
        row = Box("Row", nullptr, {0, 300}, {100, 80});
        icon = Box("Icon", row, {0, 5}, {60, 60});
        icon->AddComponent<engine::Image>();
        label = Box("Amount", row, {0, -3}, {10, 60})->AddComponent<engine::Text>();
        label->text = "1,250";
        label->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
        Box("Spacer", row, {0, 0}, {500, 10}); // neither image nor text: ignored
        plus = Box("Plus", row, {0, 0}, {40, 40});
        plus->AddComponent<engine::Image>();
        layout = row->AddComponent<AdjustImageAndTextPosition>();
        layout->space = 10;
    }
    static float X(engine::Node* n) { return n->GetTransform().LocalPosition().x; }

    engine::Node* row = nullptr;
    engine::Node* icon = nullptr;
    engine::Node* plus = nullptr;
    engine::Text* label = nullptr;
    AdjustImageAndTextPosition* layout = nullptr;
};

TEST_F(RowLayoutTest, CentresImagesAndTextsSideBySideAndGrowsTheNode) {
    float text = label->PreferredWidth();
    ASSERT_GT(text, 0) << "the text engine has a face";
    rt.RunFrames(1);
    // With a text 80 wide the total is 200, from -100 to 100: the icon's centre is at -70, the
    // text's at 10 and the plus sign's at 80.
    float total = 60 + text + 40 + 2 * 10;
    EXPECT_FLOAT_EQ(X(icon), -total / 2 + 30);
    EXPECT_FLOAT_EQ(X(&label->GetNode()), -total / 2 + 60 + 10 + text / 2);
    EXPECT_FLOAT_EQ(X(plus), total / 2 - 20);
    EXPECT_FLOAT_EQ(icon->GetTransform().LocalPosition().y, 5) << "y is left alone";
    // A margin of 15 is added on both sides, so a total of 200 makes the node 230 wide.
    EXPECT_FLOAT_EQ(R(row).Size().x, total + 2 * 15);
    EXPECT_FLOAT_EQ(R(&label->GetNode()).Size().x, text) << "the text's rectangle holds its glyphs";

    // A shorter amount: the row re-centres, the node does not shrink.
    label->text = "9";
    rt.RunFrames(1);
    EXPECT_FLOAT_EQ(R(row).Size().x, total + 2 * 15);
    // The plus sign's right edge mirrors the icon's left edge.
    EXPECT_FLOAT_EQ(X(plus) + 20, -X(icon) + 30);
}

TEST_F(RowLayoutTest, InactiveChildrenTakeNoRoomAndAChildThatTurnsActiveReCentresTheRowNextFrame) {
    plus->SetActive(false);
    rt.RunFrames(1);
    float text = label->PreferredWidth();
    // A hidden child gives up its gap as well as its width.
    float total = 60 + 10 + text;
    EXPECT_FLOAT_EQ(X(icon), -total / 2 + 30);
    EXPECT_FLOAT_EQ(X(&label->GetNode()), total / 2 - text / 2);

    plus->SetActive(true);
    rt.RunFrames(1);
    float wider = total + 10 + 40;
    EXPECT_FLOAT_EQ(X(icon), -wider / 2 + 30);
    EXPECT_FLOAT_EQ(X(plus), wider / 2 - 20);
    // Icon, label and plus sign are measured; the spacer is not.
    ASSERT_EQ(layout->Measure().size(), 3u);
}

} // namespace
