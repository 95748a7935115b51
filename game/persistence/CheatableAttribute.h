// The mark on classes and their persisted properties that the debug console may show and edit,
// and the registry where a marked class lists them (the console reads it; nothing else does).
#pragma once

#include <functional>
#include <string>
#include <vector>

class PrefsData;

class CheatableAttribute {
public:
    explicit CheatableAttribute(std::string displayName) : displayName(std::move(displayName)) {}
    std::string displayName;
};

// One marked property: its mark, its name on the class, and the wrapper it currently holds
// (read through the property each time, so a replaced wrapper is seen).
struct CheatableProperty {
    CheatableAttribute attribute;
    std::string name;
    std::function<PrefsData&()> data;
};

struct CheatableClass {
    CheatableAttribute attribute;
    std::string name;
    std::vector<CheatableProperty> properties; // in declaration order
};

class Cheatable {
public:
    // Every marked class, in the order they registered.
    static const std::vector<CheatableClass>& Classes();
    // Called once by a marked class, from its static initialisation.
    static bool Register(CheatableClass marked);
};
