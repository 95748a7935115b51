/*
 * Runs a bag's visit to the board: it slides in, shakes, reports the drop, slides out and hides.
 * Tween completions drive the move steps, while OnDropDown is registered as an animation event.
 * MoveIn stores both callbacks, so it has to come before the steps that use them.
 */
#include "game/board/Bag.h"

#include "game/foundation/Dbg.h"
#include "game/paths/PathMove.h"

#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"

#include <fmt/format.h>

void Bag::MoveIn(std::function<void()> dropDown, std::function<void()> moveOutEnded) {
    onBagDropDown = std::move(dropDown);
    onMoveOutEnded = std::move(moveOutEnded);
    GetNode().SetActive(true);
    if (!trBagContent) {
        Dbg::LogError("Bag::MoveIn(): the bag has no body to move");
        return;
    }
    trBagContent->SetPosition(inPos);
    // The tween may finish after the bag is gone, so its callback holds a Ref and checks it
    // instead of using a bare pointer.
    engine::Ref<Bag> self(this);
    engine::Tweens::Move(*trBagContent, DropPos, MoveDuration).OnComplete([self] {
        if (self)
            self->OnMoveInEnded();
    });
}

void Bag::OnMoveInEnded() {
    int path = engine::Random::Range(1, 5);
    // The number is padded to two digits, so path 3 selects "BagMove03".
    if (pathMove && trTarget)
        pathMove->Move(nullptr, trTarget->Position(), fmt::format("BagMove{:02}", path), 10, 0, false, true);
    Shake();
}

void Bag::Shake() {
    if (bagAni)
        bagAni->SetTrigger("shake");
}

void Bag::OnDropDown() {
    if (onBagDropDown)
        onBagDropDown();
}

void Bag::MoveOut() {
    if (bagAni)
        bagAni->SetTrigger("normal");
    if (pathMove)
        pathMove->Stop();
    if (!trBagContent)
        return;
    engine::Ref<Bag> self(this);
    engine::Tweens::Move(*trBagContent, outPos, MoveDuration).OnComplete([self] {
        if (self)
            self->OnMoveOutEnded();
    });
}

void Bag::OnMoveOutEnded() {
    if (bagAni)
        bagAni->SetTrigger("normal");
    // Hidden before the callback runs, so a callback that calls MoveIn again leaves the bag
    // visible.
    GetNode().SetActive(false);
    if (trBagContent)
        trBagContent->SetLocalPosition({});
    if (onMoveOutEnded) {
        // Runs a copy, because the callback may call MoveIn, which replaces onMoveOutEnded while
        // it would still be executing.
        auto ended = onMoveOutEnded;
        ended();
    }
}

TRAYFALL_ANIMATION_EVENT(Bag, OnDropDown);

TRAYFALL_COMPONENT(Bag) {
    type.Field("dropPoints", &Bag::dropPoints)
        .Field("bagAni", &Bag::bagAni)
        .Field("trBagContent", &Bag::trBagContent)
        .Field("trTarget", &Bag::trTarget)
        .Field("pathMove", &Bag::pathMove)
        .Field("inPos", &Bag::inPos)
        .Field("outPos", &Bag::outPos)
        .Field("pathIndex", &Bag::pathIndex);
}
