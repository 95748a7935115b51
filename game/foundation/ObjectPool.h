// Generic pools. Elements are handed out by pointer; a pool made with the default Create owns
// what it creates, a ComponentPool hands out scene components that their nodes own.
#pragma once

#include "game/foundation/Dbg.h"

#include "engine/core/Node.h"

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <vector>

// Pooled elements that implement it are cleared when released.
class IReference {
public:
    // Virtual so that deleting through this interface runs the element's own destructor.
    virtual ~IReference() = default;
    virtual void Clear() = 0;
};

// Get takes the most recently released element, or creates one when none is idle, and Release puts
// it back for reuse. The pool never shrinks: elements stay until the pool is destroyed.
template <class T> class ObjectPool {
public:
    using Action = std::function<void(T*)>;
    explicit ObjectPool(Action actionOnGet = {}, Action actionOnRelease = {})
        : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}
    virtual ~ObjectPool() = default;

    int CountAll() const { return countAll_; }
    int CountInactive() const { return static_cast<int>(m_InactiveStack.size()); }
    int CountActive() const { return countAll_ - CountInactive(); }
    const std::list<T*>& ActiveList() const { return m_ActiveList; }

    // Each element has its own allocation, so pointers already handed out stay valid when owned_
    // grows. A type without a default constructor yields null here, so its pool has to override
    // Create.
    virtual T* Create() {
        if constexpr (std::is_default_constructible_v<T>) {
            owned_.push_back(std::make_unique<T>());
            return owned_.back().get();
        } else {
            return nullptr;
        }
    }

    virtual T* Get() {
        T* element;
        if (m_InactiveStack.empty()) {
            element = Create();
            // Counts creations only: two Gets, a Release and another Get leave the total at 2.
            ++countAll_;
        } else {
            element = m_InactiveStack.back();
            m_InactiveStack.pop_back();
        }
        // Runs before the element joins the active list, for new and reused elements alike.
        if (m_ActionOnGet) m_ActionOnGet(element);
        m_ActiveList.push_back(element);
        return element;
    }

    virtual void Release(T* element) {
        // A linear search, so releasing costs more as the active list grows.
        auto it = std::find(m_ActiveList.begin(), m_ActiveList.end(), element);
        if (it == m_ActiveList.end())
            Dbg::LogError("Internal error. Trying to destroy object that is not in m_ActiveList.");
        else
            m_ActiveList.erase(it);
        if (!m_InactiveStack.empty() && m_InactiveStack.back() == element)
            Dbg::LogError("Internal error. Trying to destroy object that is already released to pool.");
        // Comes before Clear, so the callback still sees the element's contents.
        if (m_ActionOnRelease) m_ActionOnRelease(element);
        m_InactiveStack.push_back(element);
        // dynamic_cast from a class without virtual functions does not compile, so such types skip
        // the check altogether.
        if constexpr (std::is_polymorphic_v<T>) {
            if (auto* ref = dynamic_cast<IReference*>(element)) ref->Clear();
        }
    }

    // Oldest first.
    void ReleaseAll() {
        while (!m_ActiveList.empty()) Release(m_ActiveList.front());
    }

protected:
    std::list<T*> m_ActiveList;
    std::vector<T*> m_InactiveStack;
    Action m_ActionOnGet;
    Action m_ActionOnRelease;

private:
    int countAll_ = 0;
    std::vector<std::unique_ptr<T>> owned_;
};

// A pool of scene components: Get shows the element's node, Release hides it.
template <class T> class ComponentPool : public ObjectPool<T> {
public:
    using CreateDelegate = std::function<T*()>;
    ComponentPool() : ObjectPool<T>() {}
    // Needed before the first Get, as Create has only this factory to obtain components from.
    void Init(CreateDelegate factory) { createAction = std::move(factory); }

    T* Create() override { return createAction ? createAction() : nullptr; }
    // The base Get reaches the factory through the virtual Create; the node is activated last,
    // whether the component is new or reused.
    T* Get() override {
        T* element = ObjectPool<T>::Get();
        if (element) element->GetNode().SetActive(true);
        return element;
    }
    // ReleaseAll in the base calls this override, so releasing everything hides the nodes too.
    void Release(T* element) override { Release(element, false); }
    // With ignoreVisible the node keeps its current active state; a later Get activates it either
    // way.
    void Release(T* element, bool ignoreVisible) {
        ObjectPool<T>::Release(element);
        if (element && !ignoreVisible) element->GetNode().SetActive(false);
    }

    CreateDelegate createAction;
};
