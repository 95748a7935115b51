// An event without arguments that several listeners can join and leave (the facades' "raised when"
// notifications). Listeners added or removed while it is raised take effect from the next raise.
#pragma once

#include <functional>
#include <utility>
#include <vector>

// Runs a stored callback from a copy: the callback may store the next one (a reward that shows the
// next ad, a sign-in that starts another), which would otherwise replace it while it runs.
inline void RunStoredAction(const std::function<void()>& action) {
    if (!action)
        return;
    std::function<void()> copy = action;
    copy();
}

class PlatformEvent {
public:
    // Returns the id that Remove takes.
    int Add(std::function<void()> listener) {
        int id = nextId_++;
        listeners_.emplace_back(id, std::move(listener));
        return id;
    }
    void Remove(int id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void Clear() { listeners_.clear(); }
    size_t Count() const { return listeners_.size(); }
    void Invoke() const {
        auto listeners = listeners_;
        for (auto& [id, fn] : listeners)
            if (fn)
                fn();
    }

private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextId_ = 1;
};
