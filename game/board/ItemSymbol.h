// The colour aid: a small symbol on every item of a level, on the board and in the tray, one per
// kind, so that kinds tell apart without their colours (a level plays in greyscale). Each kind of
// the level takes its own of the symbols, in the order the kinds first come; a level holds at most
// fifteen kinds. The symbol shows while the player's "ColorAid" setting is on.
//
// It is a sprite of its own over the item, not part of the item's look: a child node of the item
// (so it goes with the item and shrinks with it) turned to face the camera each frame and lifted
// toward it by half the item's size, where the depth test hides it under whatever covers the item.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

#include <vector>

namespace engine {
class Sprite;
class SpriteRenderer;
} // namespace engine
class Item;

class ItemSymbol : public engine::Component {
public:
    static constexpr int SymbolCount = 16;    // cells of the picture "Scene/ItemSymbols"
    static constexpr float Size = 0.5f;       // scene units across
    static constexpr int SortingOrder = 100;  // over the floor's sprites

    // A new level: its kinds take the symbols in the order of `itemIds` (the drop order).
    static void AssignFor(const std::vector<int>& itemIds);
    // The symbol of kind `id` in this level; a kind not met yet takes the next one.
    static int SymbolOf(int id);
    // Gives `item`, of kind `id`, its symbol (once); none when the picture is missing (logged once).
    static ItemSymbol* Attach(Item& item, int id);
    // Whether the setting is on.
    static bool Shown();

    int Symbol() const { return symbol_; }
    engine::SpriteRenderer* Renderer() const { return renderer_.Get(); }

    void LateUpdate() override;

private:
    engine::Ref<Item> item_;
    engine::Ref<engine::SpriteRenderer> renderer_;
    int symbol_ = 0;
};
