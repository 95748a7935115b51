/*
 * Moves an item in two layers: tweens on its own transform carry flight, scale and turning, while
 * tweens on the shown model below it carry tilt, shift and punches, so neither layer cancels the
 * other. MoveToResultContent takes an item from Idle or ThrowBack through Placing to Placed with
 * its physics switched off; ThrowToScene and then OnTriggerExit lead it back to Idle. In Update,
 * isRotating turns the spin on and isResetItemRotation pauses it while ResetRotation's tween runs.
 * Code that kills the transform's tweens must clear that second flag too, or the spin could stay
 * paused.
 */
#include "game/board/Item.h"

#include "game/board/ModelView.h"

#include "game/flow/GameConfig.h"
#include "game/flow/GameController.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/SoundController.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/io/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "engine/tween/Tweens.h"

using engine::Vector3;
using engine::Tweens::Kill;

int Item::Layer() {
    return engine::LayerMask::Add("Item");
}

void Item::Awake() {
    tr = &GetTransform();
    GetNode().SetLayer(Layer());
    ShowModel();
}

void Item::ShowModel() {
    // An empty name leaves modelShown_ false, so a later call can still show the model once
    // modelName is set.
    if (modelShown_ || modelName.empty())
        return;
    modelShown_ = true;
    look_ = ModelView::Show(GetNode(), modelName, "Item");
}

engine::Transform* Item::Look() const {
    engine::Node* look = look_.Get();
    return look ? &look->GetTransform() : nullptr;
}

float Item::TrayScale() const {
    return trayScale > 0 ? trayScale : itemInfo.boxScaleRate;
}

Vector3 Item::TrayPosition() const {
    // A fitted pose spins about the slot's centre; the record's offsets are for models without one.
    if (trayScale > 0)
        return {0, trayLift, 0};
    return {itemInfo.boxPositionX, itemInfo.boxPositionY, itemInfo.boxPositionZ};
}

// Scales the model and not tr, so the Kill(tr) at the start of a tray flight leaves the pop of the
// same tap running.
void Item::Punch(float share, float seconds, int vibrato) {
    engine::Transform* look = Look();
    if (!look)
        return;
    // A punch ends where it started: a new one starts from the model's own size, never from a
    // punch cut short.
    punch_.Kill(true);
    look->SetLocalScale(Vector3::One());
    punch_ = engine::Tweens::PunchScale(*look, {share, share, share}, seconds, vibrato, 0.6f);
}

void Item::TurnLook(Vector3 eulers, Vector3 offset, float seconds) {
    engine::Transform* look = Look();
    if (!look)
        return;
    // Only the earlier turn and shift are replaced; a punch still running on the model goes on
    // beside them.
    lookTurn_.Kill();
    lookShift_.Kill();
    lookTurn_ = engine::Tweens::LocalRotate(*look, eulers, seconds);
    lookShift_ = engine::Tweens::LocalMove(*look, offset, seconds);
}

void Item::Pop() {
    Punch(popPunch, popDuration, 1);
}

void Item::Bounce() {
    Punch(landPunch, landDuration, 2);
}

void Item::Init(const XlsxInfo::ItemInfo& info) {
    itemInfo = info;
    tr = &GetTransform();
    tr->SetLocalScale(Vector3::One());
    // Must come before the outline and material settings below, because it fills meshRenderers.
    InitComponent();
    State = ItemState::Idle;
    SetOutlineFactor(0);
    for (engine::MeshRenderer* r : meshRenderers) {
        r->SetFloatOnAll("_EdgeWidth", edgeWidth);
        r->SetFloatOnAll("_Roundness", roundness);
    }
    if (itemRigidbody)
        itemRigidbody->SetVelocity({0, -dropYSpeed, 0});
}

// Runs once, from whichever of Init and SetOutlineFactor comes first. modelName has to be set by
// then: the parts are gathered a single time, and ShowModel must precede the search because the
// renderers sit in the model's children.
void Item::InitComponent() {
    if (initComponent)
        return;
    initComponent = true;
    GetNode().SetLayer(Layer());
    ShowModel();
    // The item may still be hidden (it is created ahead of its drop): look at inactive parts too.
    itemRigidbody = GetNode().GetComponent<engine::Rigidbody>();
    itemCollider = GetNode().GetComponentInChildren<engine::Collider>(true);
    meshRenderers = GetNode().GetComponentsInChildren<engine::MeshRenderer>(true);
}

void Item::SetOutlineFactor(float factor) {
    InitComponent();
    for (auto* list : {&meshRenderers, &skinnedMeshRenderers})
        for (engine::MeshRenderer* r : *list)
            for (auto& material : r->Materials())
                if (material)
                    material->SetFloat("_OutlineFactor", factor);
}

void Item::SetEditorOutlineFactor(float factor) {
    SetOutlineFactor(factor);
}

void Item::OnSelect() {
    SoundController::Instance()->PlaySound(SoundType::ItemTap, false, 1);
    // Stops a shrink left over from OnUnselect. The same call can cut a rotation reset short
    // before its completion clears the flag, so the flag is cleared by hand.
    Kill(tr);
    isResetItemRotation = false;
    engine::Tweens::Scale(*tr, 1.4f, scaleDuration).OnComplete([this] { SetOutlineFactor(0.1f); });
}

void Item::OnUnselect() {
    // The growth is killed before the outline is set to 0, so its completion cannot switch the
    // outline back on afterwards.
    Kill(tr);
    isResetItemRotation = false;
    SetOutlineFactor(0);
    engine::Tweens::Scale(*tr, 1.0f, scaleDuration);
}

void Item::Rotate(Vector3 delta) {
    tr->Rotate(delta);
    rotatedEulers += delta;
}

// Works as a toggle: a call during a running reset cancels it and lets the spin resume, and does
// not start a new one. MoveToResultContent clears the flag, so a call straight after it starts a
// fresh reset.
void Item::ResetRotation(float duration) {
    if (isResetItemRotation) {
        isResetItemRotation = false;
        if (rotateTweener)
            rotateTweener.Kill();
        return;
    }
    isResetItemRotation = true;
    rotateTweener =
        engine::Tweens::LocalRotate(*tr, {itemInfo.boxAngleX, itemInfo.boxAngleY, itemInfo.boxAngleZ}, duration)
            .OnComplete([this] { isResetItemRotation = false; });
}

float Item::MoveToResultContent(engine::Transform* target, std::function<void(Item*)> onMoveEnd, float speed,
                                bool isPutin) {
    Kill(tr);
    isResetItemRotation = false;
    isMoving_ = true;
    tr->SetParent(target, true);
    // Measured after reparenting, so this is the distance to the slot's origin in the slot's own
    // units. A distance of 6 at speed 20 gives a flight of 0.3 s.
    float distance = tr->LocalPosition().Magnitude();
    // Only an item coming from the board enters here; one sliding between slots keeps its state.
    // As a trigger without gravity, the item passes through the others on its way. Placing also
    // makes CanPlace false, so it cannot be tapped again.
    if (CanPlace()) {
        State = ItemState::Placing;
        if (itemRigidbody) {
            itemRigidbody->SetUseGravity(false);
            itemRigidbody->SetVelocity({});
            itemRigidbody->SetAngularVelocity({});
        }
        if (itemCollider)
            itemCollider->SetIsTrigger(true);
        tr->SetLocalEulerAngles({});
    }
    // A speed of zero or less would never arrive: such a move is instant.
    float duration = speed > 0 ? distance / speed : 0.0f;
    engine::Tweens::Scale(*tr, TrayScale(), duration);
    engine::Tweens::LocalMove(*tr, TrayPosition(), duration).OnComplete([this, onMoveEnd] {
        // The order matters to the board's callback: JudgeFailed gives up while any tray item is
        // moving, so the flag drops first, and the board recognises a new arrival by Placing, so
        // Placed is set last.
        isMoving_ = false;
        // The first arrival from the board, whichever move of the tray's brought it there.
        if (State == ItemState::Placing)
            Bounce();
        if (onMoveEnd)
            onMoveEnd(this);
        State = ItemState::Placed;
    });
    // On its way the model turns to the pose it shows in the tray.
    TurnLook(trayEulers, trayOffset, duration);
    rotateTweener =
        engine::Tweens::LocalRotate(*tr, {itemInfo.boxAngleX, itemInfo.boxAngleY, itemInfo.boxAngleZ}, duration);
    // Other moves leave isRotating alone, so an item already spinning keeps its spin when it
    // changes slots.
    if (isPutin)
        isRotating = true;
    return duration;
}

void Item::MoveToLocalX(std::function<void()> onScaleEnd, float x, engine::Transform* target) {
    // The goal is read once, at the call: a target that moves later is not followed. Without a
    // target the item returns to where it stands now.
    Vector3 goal = target ? target->Position() : tr->Position();
    engine::Tweens::NewSequence()
        .Append(engine::Tweens::LocalMoveX(*tr, x, GameConfig::offsetXTime()))
        .Append(engine::Tweens::Move(*tr, goal, GameConfig::resetXTime()))
        .AppendCallback([onScaleEnd] {
            if (onScaleEnd)
                onScaleEnd();
        });
}

void Item::ReleasePhysics() {
    isRotating = false;
    // The parts go at the end of the frame; nothing here touches them after this.
    if (itemRigidbody)
        engine::Destroy(itemRigidbody);
    if (itemCollider)
        engine::Destroy(itemCollider);
    // With both pointers null, the checks in the other methods skip the physics steps from here
    // on.
    itemRigidbody = nullptr;
    itemCollider = nullptr;
}

// Drop the pointers held to the item before calling this, as ItemManager::ReleaseCell does with
// the tray's.
void Item::Release() {
    isRotating = false;
    itemInfo = {};
    engine::Destroy(&GetNode());
}

void Item::ThrowToScene() {
    isRotating = false;
    State = ItemState::ThrowBack;
    TurnLook({}, {}, UprightSeconds);
    // Gravity is still off and the collider still a trigger from the tray, until OnTriggerExit
    // restores both. The sideways speed opposes the local x: 0.5 gives -1.
    if (itemRigidbody)
        itemRigidbody->SetVelocity({-2 * tr->LocalPosition().x, 4, 15});
}

void Item::Update() {
    if (!isRotating || isResetItemRotation || !tr)
        return;
    if (!GameController::HasInstance() || GameController::Instance()->State != GameState::Gaming)
        return;
    // Degrees for this frame: at the default speed of 100, a frame of 0.02 s turns the item by 2.
    eulers.y = engine::Time::DeltaTime() * rotateSpeed;
    Rotate(eulers);
}

void Item::OnTriggerExit(engine::Collider& other) {
    // The state check matters because an item flying to the tray is a trigger as well: leaving
    // "Bottom" while Placing must not make it solid or give it gravity.
    if (State != ItemState::ThrowBack || other.GetNode().Name() != "Bottom")
        return;
    State = ItemState::Idle;
    if (itemRigidbody)
        itemRigidbody->SetUseGravity(true);
    if (itemCollider)
        itemCollider->SetIsTrigger(false);
}

TRAYFALL_COMPONENT(Item) {
    type.Field("dropYSpeed", &Item::dropYSpeed)
        .Field("scaleDuration", &Item::scaleDuration)
        .Field("rotateSpeed", &Item::rotateSpeed)
        .Field("modelName", &Item::modelName)
        .Field("trayEulers", &Item::trayEulers)
        .Field("trayOffset", &Item::trayOffset)
        .Field("trayScale", &Item::trayScale)
        .Field("trayLift", &Item::trayLift)
        .Field("edgeWidth", &Item::edgeWidth)
        .Field("roundness", &Item::roundness);
}
