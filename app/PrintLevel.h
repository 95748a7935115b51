// trayfall --print-level N [--seed S]: the item ids that level N drops, for content work.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>

// Loads the tables anew from the resources folder already set (engine::Resources::SetRoot), composes
// `level` as the board would (level 1, the tutorial, lists its hand-placed ids) and prints it on
// `out`. With `seed` the shared random generator is seeded first, so the same seed prints the
// same ids. Returns 0, or 1 after a message on `err` when the tables or the level are unusable.
int PrintLevel(std::ostream& out, std::ostream& err, int level, std::optional<uint32_t> seed);
