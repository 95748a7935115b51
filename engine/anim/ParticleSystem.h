// A small particle system: bursts and a steady emission of particles that live for a while, fly
// at a speed from a point, circle or cone, fall with gravity, and change colour and size over
// their life. Particles live in the node's local space (or in world space, left behind as the node
// moves). The UI draws them with UIParticles; a world renderer may read Particles().
// Each system has its own random generator (seeded by `seed`, or by the shared one when 0), so
// effects never disturb the game's repeatable random sequence.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/anim/EnumField.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Sprite.h"

#include <random>
#include <vector>

namespace engine {

struct Particle {
    Vector3 position;
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
    float startSize = 1;
    float size = 1;
    float rotation = 0; // degrees about z
    float angularVelocity = 0;
    Color startColor;
    Color color;
};

struct ParticleBurst {
    float time = 0;
    int count = 10;
};

// Keys of (time 0..1 of a particle's life, value); linear between keys.
struct ColorKey {
    float time = 0;
    Color color;
};
struct FloatKey {
    float time = 0;
    float value = 1;
};

enum class ParticleShape { Point, Circle, Cone, Box };
enum class ParticleSpace { Local, World };
TRAYFALL_ENUM_FIELD(ParticleShape, "Point", "Circle", "Cone", "Box")
TRAYFALL_ENUM_FIELD(ParticleSpace, "Local", "World")

class ParticleSystem : public Component {
public:
    float duration = 1;
    bool looping = false;
    bool playOnAwake = true;
    float startDelay = 0;
    Vector2 startLifetime{1, 1}; // min, max seconds
    Vector2 startSpeed{100, 200};
    Vector2 startSize{20, 30};
    Vector2 startRotation{0, 0};   // degrees
    Vector2 angularVelocity{0, 0}; // degrees per second
    Color startColor = Color::White();
    Vector3 gravity{0, 0, 0}; // units per second squared
    float drag = 0;           // fraction of speed lost per second
    float rateOverTime = 0;   // particles per second while playing
    std::vector<ParticleBurst> bursts;
    ParticleShape shape = ParticleShape::Cone;
    float radius = 0;
    float angle = 25;           // cone spread, degrees either side of the direction
    Vector3 direction{0, 1, 0}; // of the cone (local)
    Vector3 boxSize{100, 100, 0};
    std::vector<ColorKey> colorOverLifetime; // multiplies startColor; empty: constant
    std::vector<FloatKey> sizeOverLifetime;  // multiplies startSize; empty: constant
    int maxParticles = 200;
    ParticleSpace simulationSpace = ParticleSpace::Local;
    bool useUnscaledTime = true;
    uint32_t seed = 0;
    AssetRef<Sprite> sprite; // what UIParticles draws (a soft dot when none)

    std::string TypeName() const override { return "ParticleSystem"; }

    void Play();
    // Stops emitting; with `clear` the live particles go too.
    void Stop(bool clear = false);
    void Clear();
    void Emit(int count);
    // Advances the simulation by `seconds` now (the frame does it with its own time).
    void Simulate(float seconds);
    bool IsPlaying() const { return playing_; }
    // Playing or still showing particles.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    size_t ParticleCount() const { return particles_.size(); }
    const std::vector<Particle>& Particles() const { return particles_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    float RandomRange(Vector2 range);
    Particle Spawn();
    std::mt19937 rng_;
    bool seeded_ = false;
    std::vector<Particle> particles_;
    bool playing_ = false;
    float time_ = 0;       // since Play
    float emitCarry_ = 0;  // fractional particles owed to the steady emission
    size_t nextBurst_ = 0; // first burst of this cycle not yet fired
    int hook_ = 0;
};

} // namespace engine
