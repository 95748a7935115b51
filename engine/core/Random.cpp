#include "engine/core/Random.h"

namespace engine {
namespace {
std::mt19937& Engine() {
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}
} // namespace

void Random::InitState(uint32_t seed) { Engine().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Explicit mapping rather than std::uniform_int_distribution, whose output differs between
    // standard libraries; a seeded run must give the same draws everywhere.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r;
    do {
        r = Engine()();
    } while (r >= limit);
    return static_cast<int>(minInclusive + static_cast<int64_t>(r % span));
}

float Random::Value() { return static_cast<float>(Engine()() / 4294967295.0); }

float Random::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

std::mt19937& Random::Generator() { return Engine(); }

} // namespace engine
