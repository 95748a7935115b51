// How an item model looks to a player, measured from its triangles: its silhouettes from above, how
// alike two kinds look, how thick it is at game scale, and how it stands on its base. The models
// step holds every kind to these (see content/models/README.md); the contact sheet draws them.
#pragma once

#include "tools/pack/ItemModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pack::models {

// Calls plot(x, y, depth) for every pixel whose centre lies inside the triangle a, b, c (pixel
// coordinates in x and y, any depth in z, interpolated).
template <class Plot>
void FillTriangle(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c, int width, int height, Plot&& plot) {
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(area) < 1e-9f)
        return;
    int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
            float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
            float wc = 1 - wa - wb;
            if (wa < 0 || wb < 0 || wc < 0)
                continue;
            plot(x, y, wa * a.z + wb * b.z + wc * c.z);
        }
}

// The rules the models step holds every kind to.
inline constexpr float MaxLikeness = 0.85f;       // two kinds of a size class this alike fail
inline constexpr float MinThicknessPixels = 12.0f; // at game scale, from above at rest
inline constexpr float MinTipDegrees = 10.0f;      // standing upright on its base
inline constexpr float MinLightnessMargin = 20.0f; // CIE L* between a kind from above and the floor

// A yes/no picture, `width` x `height` pixels, row 0 at the far edge (+z, the top of the screen).
struct Mask {
    int width = 0, height = 0;
    std::vector<uint8_t> on;

    bool At(int x, int y) const { return on[static_cast<size_t>(y) * width + x] != 0; }
    int Count() const;
};

// Draws every triangle of `model` turned by `rotation`, seen from above (x to the right, z up), into
// a mask of `width` x `height` pixels where scene point (x, z) lands at pixel
// ((x - origin.x) * pixelsPerUnit + width / 2, (origin.y - z) * pixelsPerUnit + height / 2).
Mask DrawFromAbove(const ItemModel& model, engine::Quaternion rotation, float pixelsPerUnit, engine::Vector2 origin,
                   int width, int height);

// A silhouette packed for fast comparison: a fixed square grid, one bit a pixel.
struct Silhouette {
    static constexpr int Size = 192;       // pixels a side
    static constexpr int Area = 3600;      // pixels the kind covers, whatever its size
    static constexpr int Words = Size * Size / 64;
    std::array<uint64_t, Words> bits{};
};

inline constexpr int PoseCount = 8;
using Poses = std::array<Silhouette, PoseCount>;

// The kind at rest on its base, turned about the vertical by 0, 45, ... 315 degrees and seen from
// above, each centred on its centroid and scaled to Silhouette::Area pixels.
Poses SilhouettePoses(const ItemModel& model);

float IoU(const Silhouette& a, const Silhouette& b);

// How alike two kinds look from above, 0 to 1: each pose of one is matched with the most alike pose
// (IoU) of the other and the matches are averaged; the smaller of the two directions counts, so
// two kinds differ as soon as either has a look of its own.
float Likeness(const Poses& a, const Poses& b);

// Where the kind is thickest from above at rest, in pixels at game scale: the diameter of the
// largest disc that fits inside its silhouette. A thinner kind is hard to tap.
float ThicknessPixels(const ItemModel& model);

// How far (degrees) the kind standing upright on its base can be tilted before its centre of mass
// (the model's origin, as the physics takes it) leaves the face it rests on; 0 or less when it has
// no flat base under its centre of mass.
float TipAngleDegrees(const ItemModel& model);

// The colour that covers most of the kind seen from above.
engine::Color MainColor(const ItemModel& model);

// How light the kind looks from above on average: the CIE L* (0 black to 100 white) of the colour
// seen at each point of its silhouette, averaged over the silhouette.
float MeanLightness(const ItemModel& model);

// CIE L* of a colour.
float Lightness(engine::Color c);

// How the kind shows itself in a tray slot: its model turned from the resting pose by `eulers`
// (degrees: a standing mug turns its side with the handle to the camera, a lying pencil stays as it
// lies) and moved by `offset` so that the middle of what the camera sees lies on the item's origin,
// where it spins about the vertical on the slot's centre; `scale` makes it fill `fill` of the
// slot's diameter as it spins, and its origin `originLift` above the slot's floor puts its lowest
// point `lift` above it.
struct TrayPose {
    engine::Vector3 eulers;
    engine::Vector3 offset;
    float scale = 1;
    float originLift = 0;
};
TrayPose PoseForTray(const ItemModel& model, float slotDiameter, float fill, float lift);

// The colour a player with deuteranopia (no green cones) sees.
engine::Color Deuteranopia(engine::Color c);

// CIE76 distance of two colours in CIE L*a*b*.
float ColorDistance(engine::Color a, engine::Color b);

} // namespace pack::models
