// One 3D item of a level: it falls into the play area under physics, grows and shows its outline
// while the finger is on it, flies into a tray slot, spins there, slides between slots, is squeezed
// out with two identical items, or is thrown back into the play area. The board decides when; the
// item carries out the motion and keeps its state.
#pragma once

#include "game/foundation/Singletons.h"
#include "game/tables/XlsxInfo.h"

#include "engine/core/Math.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Collider;
class MeshRenderer;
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
    void ReleasePhysics();
    void Release();
    void ThrowToScene();

    void Awake() override;
    void Update() override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    void ShowModel();
    bool isMoving_ = false;
    bool modelShown_ = false;
};
