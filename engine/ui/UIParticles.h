// Draws the particles of the ParticleSystem on the same node into its canvas (level-up sparks,
// stars, snow). Particles are squares of their size turned by their rotation, coloured by their
// colour times this graphic's.
#pragma once

#include "engine/anim/ParticleSystem.h"
#include "engine/ui/Graphic.h"

namespace engine {

class UIParticles : public Graphic {
public:
    UIParticles() { raycastTarget = false; }
    std::string TypeName() const override { return "UIParticles"; }
    void Draw(UIDrawList& list, const Matrix4x4& toScreen, float groupAlpha) override;
};

} // namespace engine
