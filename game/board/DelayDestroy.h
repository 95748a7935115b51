// Removes its object after a delay, and reports when the object goes, for whatever reason.
#pragma once

#include "engine/core/Component.h"

#include <functional>

class DelayDestroy : public engine::Component {
public:
    std::function<void()> onDestroy;

    void Init(float delayTime, std::function<void()> onDestroy);
    void OnDestroy() override;
};
