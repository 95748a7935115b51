// One 3D item of a level: it falls into the play area under physics, grows and shows its outline
// while the finger is on it, flies into a tray slot, spins there, slides between slots, is squeezed
// out with two identical items, or is thrown back into the play area. The board decides when; the
// item carries out the motion and keeps its state.
#pragma once

#include "game/foundation/Singletons.h"
#include "game/tables/XlsxInfo.h"

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Collider;
class MeshRenderer;
class Node;
class Rigidbody;
class Transform;
} // namespace engine

class Item : public OptimizedComponent, public engine::ITriggerListener {
public:
    enum class ItemState : int { Idle = 0, Placing = 1, Placed = 2, ThrowBack = 3 };

    // The collision layer of every item ("Item"), defined on first use.
    static int Layer();

    engine::Transform* tr = nullptr;
    engine::Rigidbody* itemRigidbody = nullptr;
    engine::Collider* itemCollider = nullptr;
    std::vector<engine::MeshRenderer*> meshRenderers;
    // The engine draws no skinned meshes; the list stays empty and is kept for the outline loop.
    std::vector<engine::MeshRenderer*> skinnedMeshRenderers;
    XlsxInfo::ItemInfo itemInfo;
    ItemState State = ItemState::Idle;
    float dropYSpeed = 20;
    float scaleDuration = 0.2f;
    // Run once when the next tray move ends (the board runs and clears it).
    std::function<void()> OnMoveToResultEndAction;
    bool initComponent = false;
    bool isRotating = false;
    float rotateSpeed = 100;
    engine::Vector3 rotatedEulers{};
    engine::Vector3 eulers{};
    bool isResetItemRotation = false;
    engine::Tween rotateTweener;
    // The model resource shown by the item (its MeshRenderers become children of the item).
    std::string modelName;
    // How the model shows itself in a tray slot (the models step fits them to each kind): its tilt
    // from the resting pose (degrees) and shift, the item's scale and its origin's height above the
    // slot. A
    // trayScale of 0 leaves the tray pose to the item record (boxScaleRate, boxPosition).
    engine::Vector3 trayEulers{};
    engine::Vector3 trayOffset{}; // the model's shift, so that it spins about the middle of its look
    float trayScale = 0;
    float trayLift = 0;
    // The thin line of the model's own darker colour around its silhouette (mesh units), and how
    // domed its flat faces are shaded (0 to 1).
    float edgeWidth = 0.03f;
    float roundness = 0.7f;
    // The look's motions, none of which holds up the item's own: a tapped item pops, one that
    // lands in the tray bounces (share of its scale, seconds).
    float popPunch = 0.25f, popDuration = 0.2f;
    float landPunch = 0.18f, landDuration = 0.25f;
    static constexpr float UprightSeconds = 0.2f; // turning back to rest when thrown out of the tray

    bool IsMoving() const { return isMoving_; }
    void SetIsMoving(bool moving) { isMoving_ = moving; }
    bool IsThrowing() const { return State == ItemState::ThrowBack; }
    bool CanPlace() const { return State == ItemState::Idle || State == ItemState::ThrowBack; }
    bool IsPlaced() const { return State == ItemState::Placed; }
    int Id() const { return itemInfo.id; }

    void Init(const XlsxInfo::ItemInfo& itemInfo);
    void InitComponent();
    void SetOutlineFactor(float factor);
    void SetEditorOutlineFactor(float factor);
    void OnSelect();
    void OnUnselect();
    void StartRotate() { isRotating = true; }
    void StopRotate() { isRotating = false; }
    void Rotate(engine::Vector3 eulers);
    void ResetRotation(float duration);
    // Flies into the tray slot `target`; returns the flight's seconds.
    float MoveToResultContent(engine::Transform* target, std::function<void(Item*)> onMoveEnd, float speed,
                              bool isPutin);
    void MoveToLocalX(std::function<void()> onScaleEnd, float x, engine::Transform* target);
    // The scale and local position the item takes in its slot.
    float TrayScale() const;
    engine::Vector3 TrayPosition() const;
    // The look's pop when the item is tapped away, and its bounce when it lands in the tray.
    void Pop();
    void Bounce();
    // The shown model's root (turned and punched by the look's motions); none until shown.
    engine::Transform* Look() const;
    void ReleasePhysics();
    void Release();
    void ThrowToScene();

    void Awake() override;
    void Update() override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    void ShowModel();
    void Punch(float share, float seconds, int vibrato);
    // Turns and shifts the shown model (its pose in the tray, or back to rest).
    void TurnLook(engine::Vector3 eulers, engine::Vector3 offset, float seconds);
    bool isMoving_ = false;
    bool modelShown_ = false;
    engine::Ref<engine::Node> look_;
    engine::Tween punch_, lookTurn_, lookShift_;
};
