// An item model as trayfall-pack builds it from content/models: coloured triangle surfaces in model
// units, standing upright (y up) on its base, centred on its bounding box, its largest dimension at
// its size class's extent. The models step writes it as glTF; the look checks and the contact sheet
// read it as it is.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pack::models {

// Items read as glossy toys and fruit under the key light unless a part says otherwise.
inline constexpr float DefaultGloss = 0.6f;

struct Vertex {
    engine::Vector3 p, n;
};

// The triangles of one part, in one colour.
struct Surface {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    engine::Color color;
    std::string colorText;
    float gloss = DefaultGloss; // 0 matte to 1 polished: the key light's highlight on it
};

struct ItemModel {
    std::string name;     // Category_Name
    std::string category; // the item table's itemCategory
    int sizeClass = 0;
    float rotateSpeed = 100;
    std::vector<Surface> parts;
};

// Game scale: the scene camera shows 1 scene unit as this many pixels on a 540 x 960 screen (the
// UI's 1080-unit width spans the screen, one UI unit being 0.01 scene units).
inline constexpr float GamePixelsPerUnit = 50.0f;

} // namespace pack::models
