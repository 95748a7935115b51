// Prefab fields of enumerations written by name ("Sliced") rather than by number; a number is
// still read. The values must run 0, 1, 2, ... in the order of the names. Declare the traits in a
// header that every file registering such a field includes.
#pragma once

#include "engine/core/Prefab.h"

#include <iterator>
#include <string>

// FieldTraits is named without qualification, so the macro is used inside namespace engine, before
// a field of that type is registered. The number of names sets the range: with four names, 3 reads
// as the last value, while 4 or -1 throws. Names must match exactly, case included, and v is
// untouched when Read throws. Write gives the name, or the bare number for a value outside the
// table, which Read would refuse. Inserting a name in the middle changes what numbers already
// written in prefabs mean, so the enumeration and its names are best extended together at the end.
#define TRAYFALL_ENUM_FIELD(Type, ...)                                                                                 \
    template <> struct FieldTraits<Type, void> {                                                                       \
        static constexpr const char* names[] = {__VA_ARGS__};                                                          \
        static void Read(Type& v, const Json& j, InstantiateContext&, const std::string& where) {                      \
            constexpr int count = static_cast<int>(std::size(names));                                                  \
            if (j.is_number_integer()) {                                                                               \
                int i = j.get<int>();                                                                                  \
                if (i < 0 || i >= count)                                                                               \
                    throw PrefabError("Prefab::Instantiate(): " + where + " has no value " + std::to_string(i));       \
                v = static_cast<Type>(i);                                                                              \
                return;                                                                                                \
            }                                                                                                          \
            if (j.is_string()) {                                                                                       \
                for (int i = 0; i < count; ++i)                                                                        \
                    if (j.get<std::string>() == names[i]) {                                                            \
                        v = static_cast<Type>(i);                                                                      \
                        return;                                                                                        \
                    }                                                                                                  \
                throw PrefabError("Prefab::Instantiate(): " + where + " has no value \"" + j.get<std::string>() +      \
                                  "\"");                                                                               \
            }                                                                                                          \
            throw PrefabError("Prefab::Instantiate(): " + where + " must be a name or a whole number");                \
        }                                                                                                              \
        static Json Write(const Type& v, const SerializeContext&) {                                                    \
            int i = static_cast<int>(v);                                                                               \
            if (i >= 0 && i < static_cast<int>(std::size(names)))                                                      \
                return names[i];                                                                                       \
            return i;                                                                                                  \
        }                                                                                                              \
    };
