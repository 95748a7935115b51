/*
 * Works through window/path entries from a component's Update, at most one entry a call, holding
 * its place until the entry's window is fully shown. Entries run strictly in order, so one whose
 * window stays hidden holds back those after it.
 */
#include "app/ScriptedPress.h"

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Selectable.h"
#include "game/ui/UIManager.h"

#include <ostream>

namespace {

class ScriptedPress : public engine::Component {
public:
    ScriptedPress(std::vector<std::string> presses, std::ostream& out) : presses_(std::move(presses)), out_(out) {}

    void Update() override {
        if (next_ >= presses_.size())
            return;
        if (engine::Time::UnscaledTimeSinceStart() < notBefore_)
            return;
        const std::string& entry = presses_[next_];
        // Splits at the first slash: "MainWindow/Content/Btn" gives window "MainWindow" and path
        // "Content/Btn". Without a slash the whole entry is the window name and the empty path
        // ends in the report below.
        size_t slash = entry.find('/');
        std::string windowName = entry.substr(0, slash);
        std::string path = slash == std::string::npos ? "" : entry.substr(slash + 1);
        auto* ui = UIFrameWork::UIManager::Instance();
        if (!ui->IsShowWindow(windowName))
            return;
        UIFrameWork::UIBaseWindow* window = ui->GetWindow(windowName);
        if (!window || window->DisplayState() != UIFrameWork::DisplayState::Show)
            return;
        // Moves on before the control is looked up, so a wrong path is reported once instead of at
        // each Update, and it too starts the one-second wait.
        ++next_;
        notBefore_ = engine::Time::UnscaledTimeSinceStart() + 1.0;
        engine::Node* node = path.empty() ? nullptr : window->GetNode().Find(path);
        engine::Button* button = node ? node->GetComponent<engine::Button>() : nullptr;
        engine::Toggle* toggle = node ? node->GetComponent<engine::Toggle>() : nullptr;
        if (button) {
            button->Press();
        } else if (toggle) {
            if (toggle->IsInteractable()) // a tap flips a switch
                toggle->SetIsOn(!toggle->IsOn());
        } else {
            out_ << "trayfall --press: " << windowName << " has no button or switch \"" << path << "\"\n";
            return;
        }
        out_ << "trayfall: pressed " << entry << "\n";
    }

private:
    std::vector<std::string> presses_;
    // Held by reference, so the stream must outlive this component.
    std::ostream& out_;
    size_t next_ = 0;
    double notBefore_ = 0;
};

} // namespace

void PressAfterShown(std::vector<std::string> presses, std::ostream& out) {
    if (presses.empty())
        return;
    engine::Node::Create("ScriptedPress")->AddComponent<ScriptedPress>(std::move(presses), out);
}
