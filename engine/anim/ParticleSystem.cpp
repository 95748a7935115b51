/*
 * Emits particles and moves them frame by frame. Enabling the component hooks Simulate into the
 * frame; it ages and removes live particles first, then, while playing, turns the elapsed time
 * into bursts and steady emission. Both go through Emit, which applies the particle limit and
 * takes new particles from Spawn. Emission and particle life are separate states, so an effect
 * that has stopped emitting keeps running until its last particle dies or is cleared.
 */
#include "engine/anim/ParticleSystem.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

namespace engine {

// A burst is written as [0.5, 20]: 20 particles half a second into a cycle. This and the two
// specialisations below must come before the field registration at the end, which uses them.
template <> struct FieldTraits<ParticleBurst, void> {
    static void Read(ParticleBurst& v, const Json& j, InstantiateContext&, const std::string& where) {
        if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number_integer())
            throw PrefabError("Prefab::Instantiate(): " + where + " must be [time, count]");
        v = {j[0].get<float>(), j[1].get<int>()};
    }
    static Json Write(const ParticleBurst& v, const SerializeContext&) { return Json::array({v.time, v.count}); }
};
// Written flat as [time, r, g, b, a], so [0.5, 1, 0, 0, 1] is opaque red at half life.
template <> struct FieldTraits<ColorKey, void> {
    static void Read(ColorKey& v, const Json& j, InstantiateContext&, const std::string& where) {
        float f[5];
        detail::ReadFloats(j, f, 5, where);
        v = {f[0], Color{f[1], f[2], f[3], f[4]}};
    }
    static Json Write(const ColorKey& v, const SerializeContext&) {
        return Json::array({v.time, v.color.r, v.color.g, v.color.b, v.color.a});
    }
};
template <> struct FieldTraits<FloatKey, void> {
    static void Read(FloatKey& v, const Json& j, InstantiateContext&, const std::string& where) {
        float f[2];
        detail::ReadFloats(j, f, 2, where);
        v = {f[0], f[1]};
    }
    static Json Write(const FloatKey& v, const SerializeContext&) { return Json::array({v.time, v.value}); }
};

namespace {
// Samples a key list at t; get picks the value out of a key. Keys must be in ascending time, since
// the first key at or after t ends the search. With values 1, 2 and 0 at times 0, 0.5 and 1, t =
// 0.75 lies halfway between the last two and gives 1. Before the first key and after the last, the
// end value holds.
template <class K, class V, class Get> V Over(const std::vector<K>& keys, float t, V fallback, Get get) {
    if (keys.empty())
        return fallback;
    if (t <= keys.front().time)
        return get(keys.front());
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].time) {
            float span = keys[i].time - keys[i - 1].time;
            float u = span > 0 ? (t - keys[i - 1].time) / span : 1.0f;
            return get(keys[i - 1]) + (get(keys[i]) - get(keys[i - 1])) * u;
        }
    return get(keys.back());
}
} // namespace

// Seeds once: Play and Emit may get here before the engine's own call, and seeding again would
// restart the sequence. A seed of 0 takes one number from the shared generator.
void ParticleSystem::Awake() {
    if (!seeded_) {
        rng_.seed(seed ? seed : static_cast<uint32_t>(Random::Generator()()));
        seeded_ = true;
    }
}

void ParticleSystem::OnEnable() {
    hook_ = GetNode().GetRuntime().AddHook(FrameHook::Animate, [this](float scaled) {
        // A finished effect costs just this test. Particles from a direct Emit also count as
        // alive, so they move without Play.
        if (IsAlive())
            Simulate(useUnscaledTime ? Time::UnscaledDeltaTime() : scaled);
    });
    if (playOnAwake)
        Play();
}

// The hook captures this, so it must not outlast the enabled state.
void ParticleSystem::OnDisable() {
    if (hook_)
        GetNode().GetRuntime().RemoveHook(hook_);
    hook_ = 0;
    Stop(true);
}

// Restarts the clock and the bursts but keeps particles still alive from an earlier run.
void ParticleSystem::Play() {
    if (!seeded_)
        Awake();
    // Simulate stops at the first burst that is not yet due, so the list must be in time order.
    // The stable sort keeps bursts of equal time in their written order.
    std::stable_sort(bursts.begin(), bursts.end(),
                     [](const ParticleBurst& a, const ParticleBurst& b) { return a.time < b.time; });
    playing_ = true;
    time_ = 0;
    emitCarry_ = 0;
    nextBurst_ = 0;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear)
        particles_.clear();
}

void ParticleSystem::Clear() {
    particles_.clear();
}

float ParticleSystem::RandomRange(Vector2 range) {
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    return range.x + (range.y - range.x) * d(rng_);
}

// Builds a particle in the node's local space and moves it to world space at the end if asked. The
// number of random draws depends on the shape, so with a fixed seed, adding or reordering draws
// changes how existing effects look.
Particle ParticleSystem::Spawn() {
    Particle p;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Vector3 dir = direction.Normalized();
    // A zero direction cannot be normalised, so it falls back to up.
    if (dir.SqrMagnitude() < Mathf::Epsilon)
        dir = Vector3::Up();
    Vector3 pos{};
    switch (shape) {
    case ParticleShape::Point:
        break;
    case ParticleShape::Circle: {
        // The square root spreads particles evenly over the disc; without it they would crowd the
        // centre, where rings have less area.
        float a = unit(rng_) * 2 * Mathf::PI, r = radius * std::sqrt(unit(rng_));
        pos = {std::cos(a) * r, std::sin(a) * r, 0};
        // Particles fly outward from the centre. At radius 0 the position has no direction, so the
        // drawn angle supplies one.
        dir = pos.SqrMagnitude() > Mathf::Epsilon ? pos.Normalized() : Vector3{std::cos(a), std::sin(a), 0};
        break;
    }
    case ParticleShape::Cone: {
        // With angle 25 the spread lies between -25 and 25 degrees around the direction, in the xy
        // plane.
        float spread = (unit(rng_) * 2 - 1) * angle * Mathf::Deg2Rad;
        float base = std::atan2(dir.y, dir.x);
        dir = {std::cos(base + spread), std::sin(base + spread), 0};
        // Slides the start point sideways along a line across the cone's axis, up to radius either
        // way.
        float offset = (unit(rng_) * 2 - 1) * radius;
        pos = Vector3{-std::sin(base), std::cos(base), 0} * offset;
        break;
    }
    case ParticleShape::Box:
        pos = {(unit(rng_) - 0.5f) * boxSize.x, (unit(rng_) - 0.5f) * boxSize.y, (unit(rng_) - 0.5f) * boxSize.z};
        break;
    }
    p.velocity = dir * RandomRange(startSpeed);
    p.position = pos;
    // From here on the particle no longer follows the node.
    if (simulationSpace == ParticleSpace::World) {
        p.position = GetTransform().TransformPoint(pos);
        p.velocity = GetTransform().TransformDirection(p.velocity);
    }
    // The lower bound keeps the age / lifetime division in Simulate away from zero.
    p.lifetime = std::max(0.01f, RandomRange(startLifetime));
    p.startSize = p.size = RandomRange(startSize);
    p.rotation = RandomRange(startRotation);
    p.angularVelocity = RandomRange(angularVelocity);
    p.startColor = p.color = startColor;
    return p;
}

// Works without Play. Particles beyond maxParticles are dropped, not queued for later.
void ParticleSystem::Emit(int count) {
    if (!seeded_)
        Awake();
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i)
        particles_.push_back(Spawn());
}

void ParticleSystem::Simulate(float seconds) {
    if (seconds <= 0)
        return;
    // Age and move what lives.
    float keep = std::max(0.0f, 1.0f - drag * seconds);
    for (auto& p : particles_) {
        p.age += seconds;
        // Velocity changes before position, so gravity already counts in this step. A drag of 2
        // over 0.1 s keeps 0.8 of the speed; keep stops at 0, so a long step halts a particle
        // instead of reversing it.
        p.velocity = (p.velocity + gravity * seconds) * keep;
        p.position += p.velocity * seconds;
        p.rotation += p.angularVelocity * seconds;
        // May pass 1 in a particle's last step; the curves then give their last key and the
        // particle is removed below.
        float life = p.age / p.lifetime;
        Color c = Over(colorOverLifetime, life, Color::White(), [](const ColorKey& k) { return k.color; });
        p.color = {p.startColor.r * c.r, p.startColor.g * c.g, p.startColor.b * c.b, p.startColor.a * c.a};
        p.size = p.startSize * Over(sizeOverLifetime, life, 1.0f, [](const FloatKey& k) { return k.value; });
    }
    // Removal comes before emission, so the dead free their places under maxParticles, and new
    // particles start at age 0 without being moved in this step.
    particles_.erase(
        std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
        particles_.end());
    if (!playing_)
        return;

    // Emit for the part of the step past the start delay, cycle by cycle.
    float before = time_;
    time_ += seconds;
    // Emission time starts after the delay. With a delay of 0.5, a step from 0.4 to 0.6 emits for
    // 0 to 0.1.
    float from = std::max(0.0f, before - startDelay), to = time_ - startDelay;
    if (to <= 0)
        return;
    float length = std::max(duration, 1e-3f);
    while (from < to) {
        // A step may cross cycle ends, so it is cut there: with duration 1, a step from 0.9 to 1.2
        // is handled as 0.9 to 1 and then 1 to 1.2.
        float cycleStart = std::floor(from / length) * length;
        float cycleEnd = cycleStart + length;
        float end = std::min(to, cycleEnd);
        // nextBurst_ outlives the step, so a burst fires once per cycle even when several steps
        // fall within it.
        for (; nextBurst_ < bursts.size(); ++nextBurst_) {
            float at = cycleStart + bursts[nextBurst_].time;
            if (at > end)
                break;
            Emit(bursts[nextBurst_].count);
        }
        // The fraction carries over: 10 per second in steps of 0.016 s adds 0.16 each time, so the
        // seventh step reaches 1.12, emits one and keeps 0.12.
        emitCarry_ += rateOverTime * (end - from);
        int n = static_cast<int>(emitCarry_);
        emitCarry_ -= static_cast<float>(n);
        Emit(n);
        from = end;
        if (end >= cycleEnd) {
            // Ends emission alone; living particles play out through the hook.
            if (!looping) {
                playing_ = false;
                return;
            }
            nextBurst_ = 0;
        }
    }
}

// These strings are the keys used in prefabs, so renaming one cuts off the prefabs that use it.
TRAYFALL_COMPONENT(ParticleSystem) {
    type.Field("duration", &ParticleSystem::duration)
        .Field("looping", &ParticleSystem::looping)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("startDelay", &ParticleSystem::startDelay)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startRotation", &ParticleSystem::startRotation)
        .Field("angularVelocity", &ParticleSystem::angularVelocity)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("gravity", &ParticleSystem::gravity)
        .Field("drag", &ParticleSystem::drag)
        .Field("rateOverTime", &ParticleSystem::rateOverTime)
        .Field("bursts", &ParticleSystem::bursts)
        .Field("shape", &ParticleSystem::shape)
        .Field("radius", &ParticleSystem::radius)
        .Field("angle", &ParticleSystem::angle)
        .Field("direction", &ParticleSystem::direction)
        .Field("boxSize", &ParticleSystem::boxSize)
        .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
        .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("simulationSpace", &ParticleSystem::simulationSpace)
        .Field("useUnscaledTime", &ParticleSystem::useUnscaledTime)
        .Field("seed", &ParticleSystem::seed)
        .Field("sprite", &ParticleSystem::sprite);
}

} // namespace engine
