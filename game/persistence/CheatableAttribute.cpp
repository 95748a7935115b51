/*
 * Keeps the registry in a function-local static, so it is constructed before the first class
 * registers during static initialisation.
 */
#include "game/persistence/CheatableAttribute.h"

namespace {
std::vector<CheatableClass>& Registry() {
    static std::vector<CheatableClass> classes;
    return classes;
}
} // namespace

const std::vector<CheatableClass>& Cheatable::Classes() {
    return Registry();
}

bool Cheatable::Register(CheatableClass marked) {
    Registry().push_back(std::move(marked));
    return true;
}
