/*
 * Start installs the GUI and builds a root node holding DebugConsole with a child node holding
 * Cheat. Update toggles only the child, so the root goes on polling the key while the console is
 * hidden.
 */
#include "game/devtools/DebugConsole.h"

#include "engine/core/Node.h"
#include "engine/gui/Gui.h"
#include "game/devtools/Cheat.h"

Cheat* DebugConsole::Start(DisplayWindowType panel) {
    engine::Gui::Install({14, Cheat::GuiGlyphs()});
    engine::Node* root = engine::Node::Create("DebugConsole");
    root->AddComponent<DebugConsole>();
    Cheat* cheat = engine::Node::Create("Cheat", root)->AddComponent<Cheat>();
    cheat->showAtStart = true;
    cheat->windowType = panel;
    return cheat;
}

void DebugConsole::Update() {
    if (!engine::Input::GetKeyDown(ToggleKey) || !Cheat::HasInstance())
        return;
    engine::Node& node = Cheat::Instance()->GetNode();
    node.SetActive(!node.ActiveSelf());
}
