// The reward fly effects and the small scene pieces: bursts, flipbooks, display switches, walls.
#include "tests/game/board/BoardFixture.h"

#include "game/board/Boom.h"
#include "game/board/DelayDestroy.h"
#include "game/board/ExplodeOutAndFlyEffect.h"
#include "game/board/FlyStengthIcon.h"
#include "game/board/Organic.h"
#include "game/board/Pipe.h"
#include "game/board/RotateAndFlyImage.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace {

using engine::Node;
using engine::Vector3;

// An effect with one group template (inactive) holding its icon template, a start and a target.
struct Burst {
    // Members are initialised from top to bottom, so effects must stay above effect, whose
    // initialiser adds a component to it.
    Node* effects = Node::Create("Effects");
    Node* from = Node::Create("From");
    Node* target = Node::Create("Target");
    ExplodeOutAndFlyEffect* effect = effects->AddComponent<ExplodeOutAndFlyEffect>();
    // Effects holds EnergyGroup, which holds Icon, and the effect's list gets that single group,
    // so 0 is the only valid group index for a Burst. Both templates end up inactive; the effect
    // works on a copy of the group.
    Burst() {
        from->GetTransform().SetPosition({0, -300, 0});
        target->GetTransform().SetPosition({200, 500, 0});
        Node* group = Node::Create("EnergyGroup", effects);
        auto* g = group->AddComponent<ExplodeOutAndFlyGroup>();
        Node* icon = Node::Create("Icon", group);
        g->objTemplate = icon->AddComponent<ExplodeOutAndFlyObject>();
        icon->SetActive(false);
        group->SetActive(false);
        effect->groups = {g};
    }
};

// Frames advance by a fixed 1/60 s, so durations translate into frame counts: 0.5 s is 30 frames,
// and a tolerance of 1.5/60 means a frame and a half.
class FlyEffectsTest : public ::testing::Test {
protected:
    void SetUp() override { rt.SetManualDelta(1.0f / 60); }
    // Declared before the runtime, so it is constructed first and destroyed last.
    LogCapture log;
    engine::Runtime rt;
};

// Five icons with the default configuration: they burst on five consecutive frames, each burst
// takes 0.5 s, the first flight 0.3 s and the fifth 0.7 s; the target pulses on each arrival and the
// end is reported once, after the fifth.
TEST_F(FlyEffectsTest, FiveIconsBurstOnConsecutiveFramesAndArriveOneByOne) {
    Burst burst;
    std::vector<double> arrivals;
    int ended = 0;
    double start = engine::Time::TimeSinceStart();
    ExplodeOutAndFlyGroup* group = burst.effect->ExplodeOutAndFly(
        0, 5, &burst.from->GetTransform(), &burst.target->GetTransform(),
        [&] { arrivals.push_back(engine::Time::TimeSinceStart() - start); }, [&] { ++ended; });
    ASSERT_NE(group, nullptr);
    // The copy destroys itself after the last arrival, which would leave the raw group pointer
    // dangling. The Ref turns false instead, and the loop below uses that to stop.
    engine::Ref<Node> copy(&group->GetNode());
    EXPECT_NEAR((copy->GetTransform().Position() - Vector3{0, -300, 0}).Magnitude(), 0, 1e-3f);
    EXPECT_EQ(copy->ChildCount(), 2u); // the template and the first icon
    std::vector<size_t> iconsPerFrame;
    float maxPulse = 1;
    // The cap of 120 frames is 2 s, while the last arrival is due at about 1/60 + 0.5 + 0.3 + 4/60
    // + 0.4 = 1.28 s. Children are counted before each frame runs, less one for the template, so
    // the first sample is 1: the call itself already made the first icon.
    for (int f = 0; f < 120 && copy; ++f) {
        if (iconsPerFrame.size() < 5)
            iconsPerFrame.push_back(copy->ChildCount() - 1);
        rt.RunFrames(1);
        // A pulse is over soon after an arrival, so the largest scale has to be collected frame by
        // frame.
        maxPulse = std::max(maxPulse, burst.target->GetTransform().LocalScale().x);
    }
    EXPECT_EQ(iconsPerFrame, (std::vector<size_t>{1, 2, 3, 4, 5}));
    ASSERT_EQ(arrivals.size(), 5u);
    // The first icon's tweens begin at the first animation step: 0.5 s out, 0.3 s in.
    EXPECT_NEAR(arrivals[0], 1.0 / 60 + 0.5 + 0.3, 1.5 / 60);
    // Each later icon starts a frame later and flies 0.1 s longer.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_NEAR(arrivals[i] - arrivals[i - 1], 1.0 / 60 + 0.1, 1.5 / 60) << "icon " << i;
    // Checks the sum of the four gaps, 4 * (1/60 + 0.1) = 0.467 s, with the tolerance of a single
    // gap, so small errors that pass above cannot add up.
    EXPECT_NEAR(arrivals[4] - arrivals[0], 4.0 / 60 + 0.4, 1.5 / 60); // the fifth flight: 0.7 s
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(copy); // the copy removed itself
    EXPECT_GT(maxPulse, 1.05f);
    // Gives the pulse of the last arrival time to return the target to its normal scale.
    rt.RunFor(0.2);
    EXPECT_NEAR(burst.target->GetTransform().LocalScale().x, 1.0f, 1e-4f);
    EXPECT_FALSE(burst.effect->groups[0]->GetNode().ActiveSelf()); // the template stays as it was
}

// With a count of zero the group is still copied, but the copy holds just the template. The end is
// tied to the last arrival, so without icons it is not reported, and the copy is still there to be
// read after 2 s.
TEST_F(FlyEffectsTest, NoIconsMeansNoFlightAndNoEnd) {
    Burst burst;
    int ended = 0, arrived = 0;
    ExplodeOutAndFlyGroup* group = burst.effect->ExplodeOutAndFly(
        0, 0, &burst.from->GetTransform(), &burst.target->GetTransform(), [&] { ++arrived; }, [&] { ++ended; });
    rt.RunFor(2.0);
    EXPECT_EQ(group->GetNode().ChildCount(), 1u);
    EXPECT_EQ(arrived, 0);
    EXPECT_EQ(ended, 0);
    // Burst has one group, so index 3 is out of range. The call must answer with null and an error
    // that names the index.
    EXPECT_EQ(burst.effect->ExplodeOutAndFly(3, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.HasError("ExplodeOutAndFlyEffect::ExplodeOutAndFly(): no group 3"));
}

// The start index is random, so the test checks its range and then follows the steps relative to
// it. Each sprite is a separate object over its own pixel, which lets a pointer comparison tell
// which one is shown.
TEST_F(FlyEffectsTest, ARotatingImageShowsANewFrameEveryIntervalFromARandomStart) {
    auto texture = std::make_shared<engine::Texture>(8, 1, engine::TextureFormat::RGBA8);
    Node* node = Node::CreateWith<engine::RectTransform>("Spinner");
    auto* image = node->AddComponent<engine::Image>();
    auto* spinner = node->AddComponent<RotateAndFlyImage>();
    for (int i = 0; i < 8; ++i)
        spinner->sprites.push_back(engine::Sprite::Create(texture, {static_cast<float>(i), 0, 1, 1}));
    // The start index and the first sprite are read after one frame, once the component has run.
    rt.RunFrames(1);
    int first = spinner->index;
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 8);
    EXPECT_EQ(image->sprite.get(), spinner->sprites[static_cast<size_t>(first)].get());
    std::vector<uint64_t> changes;
    int last = first;
    // 60 frames are 1 s, room for about ten changes at 0.1 s each; the check below asks for seven.
    // Each change must move on by exactly one and wrap from 7 to 0.
    for (int f = 0; f < 60; ++f) {
        rt.RunFrames(1);
        if (spinner->index != last) {
            changes.push_back(engine::Time::FrameCount());
            EXPECT_EQ(spinner->index, (last + 1) % 8);
            last = spinner->index;
        }
    }
    ASSERT_GE(changes.size(), 7u);
    // An interval of 0.1 s is 6 frames. With the tolerance of 1.5 frames, gaps of 5 to 7 frames
    // pass and a gap of 4 or 8 fails.
    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_NEAR(static_cast<double>(changes[i] - changes[i - 1]) / 60, 0.1, 1.5 / 60);
}

// The callback must run once however the object goes: when its 0.5 s are over, or at the moment
// something else destroys it.
TEST_F(FlyEffectsTest, DelayDestroyRemovesItsObjectAndReportsOnceWhateverRemovesIt) {
    struct Case {
        const char* name;
        bool destroyEarly;
        double reportedAfter;
    };
    for (const Case& c : {Case{"after its delay", false, 0.5}, Case{"destroyed earlier", true, 0.1}}) {
        Node* node = Node::Create("Puff");
        engine::Ref<Node> ref(node);
        int reports = 0;
        // The starting value of -1 makes the time check fail if no report comes.
        double at = -1, start = engine::Time::TimeSinceStart();
        node->AddComponent<DelayDestroy>()->Init(0.5f, [&] {
            ++reports;
            at = engine::Time::TimeSinceStart() - start;
        });
        rt.RunFor(0.1);
        if (c.destroyEarly)
            engine::Destroy(node);
        // Brings the total to 0.7 s, past the 0.5 s delay, so in the early case a second report
        // from the original timer would be counted too.
        rt.RunFor(0.6);
        EXPECT_FALSE(ref) << c.name;
        EXPECT_EQ(reports, 1) << c.name;
        EXPECT_NEAR(at, c.reportedAfter, 2.0 / 60) << c.name;
    }
}

TEST_F(FlyEffectsTest, TheBurstFlipbookShowsEachFrameForItsIntervalThenGoes) {
    auto texture = std::make_shared<engine::Texture>(8, 1, engine::TextureFormat::RGBA8);
    Node* node = Node::Create("Boom");
    auto* renderer = node->AddComponent<engine::SpriteRenderer>();
    auto* boom = node->AddComponent<Boom>();
    boom->spriteRenderer = renderer;
    boom->interval = 0.05f;
    for (int i = 0; i < 3; ++i)
        boom->sprites.push_back(engine::Sprite::Create(texture, {static_cast<float>(i), 0, 1, 1}));
    // The addresses are copied out beforehand because boom and its sprite list go with the node.
    // They are only compared, never dereferenced.
    const std::vector<engine::Sprite*> frames{boom->sprites[0].get(), boom->sprites[1].get(), boom->sprites[2].get()};
    engine::Ref<Node> ref(node);
    std::vector<engine::Sprite*> shown;
    while (ref && shown.size() < 100) {
        rt.RunFrames(1);
        // The frame just run may have removed the node and its renderer, so ref is tested again
        // before the sprite is read. Repeats are skipped, leaving one entry per change of sprite.
        if (ref && (shown.empty() || shown.back() != renderer->sprite.get()))
            shown.push_back(renderer->sprite.get());
    }
    EXPECT_EQ(shown, frames);
    EXPECT_FALSE(ref);
    // Three sprites at 0.05 s each give 0.15 s. The clock is read without a start mark because no
    // frame ran before the loop.
    EXPECT_NEAR(engine::Time::TimeSinceStart(), 0.15, 2.0 / 60);
}

// OrganicVisible leaves its node active when visible agrees with the flag being 1, so {0, false}
// is active and {0, true} is not. OrganicPosition applies pos only when the flag is 1.
TEST_F(FlyEffectsTest, TheModeSwitchesFollowTheAccountFlag) {
    struct Case {
        int n1;
        bool visible;
        bool active;
        bool moved;
    };
    const Case cases[] = {
        {1, true, true, true}, {1, false, false, true}, {0, true, false, false}, {0, false, true, false}};
    for (const Case& c : cases) {
        // accountN1 is static and this lambda refers to a local case, so it must be cleared before
        // the test returns; otherwise a later call would read a case that no longer exists.
        Organic::accountN1 = [&c] { return c.n1; };
        Node* shown = Node::Create("Shown");
        shown->AddComponent<OrganicVisible>()->visible = c.visible;
        Node* placed = Node::CreateWith<engine::RectTransform>("Placed");
        placed->AddComponent<OrganicPosition>()->pos = {40, -120, 0};
        rt.RunFrames(1);
        EXPECT_EQ(shown->ActiveSelf(), c.active) << "N1 " << c.n1 << " visible " << c.visible;
        auto* rect = dynamic_cast<engine::RectTransform*>(&placed->GetTransform());
        EXPECT_EQ(rect->AnchoredPosition() == engine::Vector2(40, -120), c.moved) << "N1 " << c.n1;
    }
    Organic::accountN1 = nullptr;
    EXPECT_EQ(Organic::N1(), 0); // the account's default
}

// Follows six parts through three calls. GameInit leaves just Backwards on, GameStart turns on all
// but Bottom, and GameIdle turns the first five off.
TEST_F(FlyEffectsTest, ThePipeShowsWithALevelAndHidesWithTheBoard) {
    Node* root = Node::Create("Pipe");
    auto* pipe = root->AddComponent<Pipe>();
    Node* parts[6];
    // The order matches parts and the assignments below. Backwards comes last so that the loops up
    // to 5 can leave it out.
    const char* names[] = {"Bottom", "Top", "Left", "Right", "Upwards", "Backwards"};
    for (int i = 0; i < 6; ++i)
        parts[i] = Node::Create(names[i], root);
    pipe->gaBottom = parts[0];
    pipe->gaTop = parts[1];
    pipe->gaLeft = parts[2];
    pipe->gaRight = parts[3];
    pipe->gaUpwards = parts[4];
    pipe->gaBackwards = parts[5];
    pipe->GameInit();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(parts[i]->ActiveSelf()) << names[i];
    EXPECT_TRUE(parts[5]->ActiveSelf());
    pipe->GameStart();
    EXPECT_FALSE(parts[0]->ActiveSelf());
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(parts[i]->ActiveSelf()) << names[i];
    // Only the first five are checked here; the test makes no statement about Backwards after
    // GameIdle.
    pipe->GameIdle();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(parts[i]->ActiveSelf()) << names[i];
}

// The energy icon flies to its target; no button reacts meanwhile, and input is back 0.9 s after
// Fly, just before the callback.
using FlyStengthIconTest = BoardTest;

TEST_F(FlyStengthIconTest, NoButtonReactsWhileTheEnergyIconFlies) {
    Node* holder = Node::CreateWith<engine::RectTransform>("Holder");
    Node* target = Node::CreateWith<engine::RectTransform>("Target");
    target->GetTransform().SetPosition({300, 400, 0});
    Node* iconNode = Node::CreateWith<engine::RectTransform>("Energy", holder);
    iconNode->GetTransform().SetLocalPosition({-50, 20, 0});
    auto* icon = iconNode->AddComponent<FlyStengthIcon>();
    // Instance is set as soon as the component is added, before any frame runs.
    EXPECT_EQ(FlyStengthIcon::Instance.Get(), icon);
    engine::EventSystem* events = UIFrameWork::UIManager::Instance()->EventSystem();
    bool enabledAtCallback = false;
    double calledAt = -1, start = engine::Time::TimeSinceStart();
    icon->Fly(
        [&] {
            // Read inside the callback, since a check after the run could not tell whether input
            // came back before or after it.
            enabledAtCallback = events->Enabled();
            calledAt = engine::Time::TimeSinceStart() - start;
            icon->ResetPos();
        },
        &target->GetTransform());
    // Input is off and the icon hangs under the target as soon as Fly returns, with no frame in
    // between.
    EXPECT_FALSE(events->Enabled());
    EXPECT_EQ(iconNode->Parent(), target);
    // By 0.62 s the icon has reached the target but input is still off, so arrival alone does not
    // end the block.
    rt.RunFor(0.62);
    EXPECT_NEAR((iconNode->GetTransform().Position() - Vector3{300, 400, 0}).Magnitude(), 0, 1e-3f);
    EXPECT_FALSE(events->Enabled());
    // The total is now 1.02 s, past the callback at 0.9 s. ResetPos, called there, has put the
    // icon back under its holder.
    rt.RunFor(0.4);
    EXPECT_TRUE(enabledAtCallback);
    EXPECT_NEAR(calledAt, 0.9, 2.0 / 60);
    EXPECT_EQ(iconNode->Parent(), holder);
}

} // namespace
