// The contact sheet of the item kinds: every kind standing upright and seen from above at game
// scale, by category, once in full colour and once as a player with deuteranopia sees it. Written
// by `trayfall-pack models --contact-sheet FILE` to review the models by eye.
#pragma once

#include "tools/pack/ItemModel.h"

#include <filesystem>
#include <iosfwd>
#include <vector>

namespace pack::models {

// Writes the sheet of `models` (in the order given) as a PNG; false, reported on `err`, when it
// cannot be written.
bool WriteContactSheet(const std::vector<ItemModel>& models, const std::filesystem::path& file, std::ostream& err);

} // namespace pack::models
