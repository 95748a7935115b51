/*
 * Hands out one symbol per item kind and keeps it drawn in front of its item. The kind-to-symbol
 * table is shared by the whole level: AssignFor empties and refills it, so it has to run before
 * the level's items are attached. Attach builds a child node holding the sprite and stores the
 * symbol number there, and LateUpdate then places and shows that sprite each frame.
 */
#include "game/board/ItemSymbol.h"

#include "game/board/Item.h"
#include "game/foundation/Dbg.h"
#include "game/persistence/PlayerSettings.h"
#include "game/tables/ItemSizeClass.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/io/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace {

std::map<int, int>& Assigned() {
    static std::map<int, int> assigned;
    return assigned;
}

// The cells of the picture, made once.
const std::array<std::shared_ptr<engine::Sprite>, ItemSymbol::SymbolCount>* Sprites() {
    static std::array<std::shared_ptr<engine::Sprite>, ItemSymbol::SymbolCount> sprites;
    static bool tried = false;
    // Set before the load, so a missing picture is tried and logged only once; sprites[0] then
    // stays null and later calls return null as well.
    if (!tried) {
        tried = true;
        auto texture = engine::Resources::Load<engine::Texture>("Scene/ItemSymbols");
        if (!texture || texture->Width() < ItemSymbol::SymbolCount) {
            Dbg::LogError("ItemSymbol::Attach(): the picture \"Scene/ItemSymbols\" is missing; no colour aid");
            return nullptr;
        }
        // The picture is one row of equal cells. At 1024 pixels wide a cell is 64, and 64 / 0.5 =
        // 128 pixels per unit makes the sprite 0.5 units across.
        float cell = static_cast<float>(texture->Width()) / ItemSymbol::SymbolCount;
        for (int i = 0; i < ItemSymbol::SymbolCount; ++i)
            sprites[static_cast<size_t>(i)] =
                engine::Sprite::Create(texture, {cell * static_cast<float>(i), 0, cell, static_cast<float>(texture->Height())},
                                       {0.5f, 0.5f}, cell / ItemSymbol::Size);
    }
    return sprites[0] ? &sprites : nullptr;
}

} // namespace

void ItemSymbol::AssignFor(const std::vector<int>& itemIds) {
    Assigned().clear();
    // Called only to fill the table; repeated ids change nothing. Ids 7, 3, 7, 9 give 7 symbol 0,
    // 3 symbol 1 and 9 symbol 2.
    for (int id : itemIds)
        SymbolOf(id);
}

int ItemSymbol::SymbolOf(int id) {
    auto& assigned = Assigned();
    auto it = assigned.find(id);
    if (it != assigned.end())
        return it->second;
    // Wraps past the last cell, so a 17th kind would share symbol 0 and the sprite index stays in
    // range.
    int symbol = static_cast<int>(assigned.size()) % SymbolCount;
    assigned.emplace(id, symbol);
    return symbol;
}

ItemSymbol* ItemSymbol::Attach(Item& item, int id) {
    engine::Node& node = item.GetNode();
    // An item that already carries a symbol keeps it, with the number it was first given.
    for (size_t i = 0; i < node.ChildCount(); ++i)
        if (auto* existing = node.Child(i)->GetComponent<ItemSymbol>())
            return existing;
    const auto* sprites = Sprites();
    if (!sprites)
        return nullptr;
    engine::Node* holder = engine::Node::Create("ColorAidSymbol", &node);
    holder->SetLayer(node.Layer());
    auto* symbol = holder->AddComponent<ItemSymbol>();
    auto* renderer = holder->AddComponent<engine::SpriteRenderer>();
    symbol->item_ = engine::Ref<Item>(&item);
    symbol->renderer_ = engine::Ref<engine::SpriteRenderer>(renderer);
    symbol->symbol_ = SymbolOf(id);
    renderer->sprite = (*sprites)[static_cast<size_t>(symbol->symbol_)];
    renderer->sortingOrder = SortingOrder;
    // Stays off until LateUpdate has checked the setting and placed it.
    renderer->SetEnabled(false);
    return symbol;
}

bool ItemSymbol::Shown() {
    return PlayerSettings::ColorAid.Value(); // the save answers reads from memory
}

void ItemSymbol::LateUpdate() {
    engine::SpriteRenderer* renderer = renderer_.Get();
    Item* item = item_.Get();
    engine::Camera* camera = engine::Camera::Main();
    bool show = Shown() && item && camera;
    if (renderer && renderer->Enabled() != show)
        renderer->SetEnabled(show);
    if (!show)
        return;
    engine::Transform& itemTr = item->GetTransform();
    engine::Transform& cameraTr = camera->GetTransform();
    engine::Vector3 at = itemTr.Position();
    engine::Vector3 toCamera = (cameraTr.Position() - at).Normalized();
    // Clamped because the size class indexes NominalExtent.
    int sizeClass = std::clamp(item->itemInfo.itemSize, ItemSizeClass::Small, ItemSizeClass::Giant);
    // World scale makes the lift shrink with the item: an extent of 1 at scale 0.5 lifts by 0.25.
    float lift = ItemSizeClass::NominalExtent[static_cast<size_t>(sizeClass)] * 0.5f * itemTr.LossyScale().x;
    engine::Transform& tr = GetTransform();
    tr.SetPosition(at + toCamera * lift);
    tr.SetRotation(cameraTr.Rotation());
}

TRAYFALL_COMPONENT(ItemSymbol) {}
