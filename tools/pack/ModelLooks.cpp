/*
 * Measures a model's looks by turning its triangles into pixel grids seen from above and then
 * counting or comparing pixels; the tip angle works on the vertices alone. ForEachTriangle
 * projects the vertices, FillTriangle from the header finds the covered pixels, and the callers
 * keep either a plain mask or the topmost part at each pixel. Silhouettes come from two drawings,
 * the second centred and scaled by what the first one measured, and are then compared as bit sets.
 * Colours pass through linear light into CIE L*a*b* before lightness or distance is taken. No
 * state is kept between calls.
 */
#include "tools/pack/ModelLooks.h"

#include <bit>
#include <limits>
#include <map>

namespace pack::models {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

int Mask::Count() const {
    int n = 0;
    for (uint8_t v : on)
        n += v != 0;
    return n;
}

namespace {

// Each triangle of the model turned by `rotation`, in pixels: x to the right, y down the picture
// (towards -z), depth the height above the ground plane.
template <class Each>
void ForEachTriangle(const ItemModel& model, Quaternion rotation, float ppu, Vector2 origin, int width, int height,
                     Each&& each) {
    for (size_t part = 0; part < model.parts.size(); ++part) {
        const Surface& s = model.parts[part];
        // The part's vertices are projected once, in their own order, so that the part's indices
        // can be used on `screen` unchanged.
        std::vector<Vector3> screen;
        screen.reserve(s.vertices.size());
        for (const Vertex& v : s.vertices) {
            Vector3 p = rotation * v.p;
            // With origin (0, 0), ppu 10 and a picture of 100 x 100, scene point x 2, z 3 lands at
            // pixel (70, 20): z is subtracted because rows count downwards.
            screen.push_back({(p.x - origin.x) * ppu + static_cast<float>(width) / 2,
                              (origin.y - p.z) * ppu + static_cast<float>(height) / 2, p.y});
        }
        // Written as i + 2 < size so that an empty index list ends at once; one or two indices
        // left over at the end are ignored.
        for (size_t i = 0; i + 2 < s.indices.size(); i += 3)
            each(part, screen[s.indices[i]], screen[s.indices[i + 1]], screen[s.indices[i + 2]]);
    }
}

// Starts inside out, so the first point added sets both corners. With no point added, lo stays
// above hi and the extents come out negative.
struct Bounds {
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    void Add(Vector3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

Bounds BoundsOf(const ItemModel& model, Quaternion rotation) {
    Bounds b;
    for (const Surface& s : model.parts)
        for (const Vertex& v : s.vertices)
            b.Add(rotation * v.p);
    return b;
}

// The mask of the kind at rest seen from above, `ppu` pixels a unit, with `margin` pixels around it;
// `origin` receives the scene point at the picture's centre.
Mask DrawAtRest(const ItemModel& model, Quaternion rotation, float ppu, int margin, Vector2& origin) {
    Bounds b = BoundsOf(model, rotation);
    origin = {(b.lo.x + b.hi.x) / 2, (b.lo.z + b.hi.z) / 2};
    // The box is centred in the picture, so the margin falls on both sides: 2 units at 10 pixels a
    // unit with margin 1 give 20 + 2 = 22 pixels.
    int w = static_cast<int>(std::ceil((b.hi.x - b.lo.x) * ppu)) + 2 * margin;
    int h = static_cast<int>(std::ceil((b.hi.z - b.lo.z) * ppu)) + 2 * margin;
    return DrawFromAbove(model, rotation, ppu, origin, w, h);
}

// Squared distance of every pixel to the nearest pixel that is off (Felzenszwalb and Huttenlocher's
// two passes of lower envelopes of parabolas).
std::vector<float> SquaredDistanceToOff(const Mask& m) {
    // Large but finite: the pass below subtracts two of these values from each other, which real
    // infinities would turn into NaN.
    const float inf = 1e12f;
    int w = m.width, h = m.height;
    std::vector<float> d(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i)
        d[static_cast<size_t>(i)] = m.on[static_cast<size_t>(i)] ? inf : 0;
    // Replaces f[q] by the smallest (q - p)² + f[p] over all p, so {0, inf, inf, 0} becomes {0, 1,
    // 1, 0}. v lists the positions whose parabolas form the lower envelope, and parabola v[k] is
    // the lowest from z[k] to z[k + 1].
    auto pass = [inf](std::vector<float>& f) {
        int n = static_cast<int>(f.size());
        std::vector<float> out(f.size()), z(f.size() + 1);
        std::vector<int> v(f.size());
        int k = 0;
        v[0] = 0;
        z[0] = -inf;
        z[1] = inf;
        for (int q = 1; q < n; ++q) {
            float s = 0;
            while (true) {
                int p = v[static_cast<size_t>(k)];
                // The place where the parabolas of p and q meet. Two zeros at p = 0 and q = 3 meet
                // at 9 / 6 = 1.5. p is always left of q, so the divisor is above 0.
                s = ((f[static_cast<size_t>(q)] + static_cast<float>(q * q)) -
                     (f[static_cast<size_t>(p)] + static_cast<float>(p * p))) /
                    static_cast<float>(2 * q - 2 * p);
                if (s > z[static_cast<size_t>(k)] || k == 0)
                    break;
                // The new parabola undercuts the last one before that one's stretch begins, so the
                // last one is nowhere lowest and is dropped.
                --k;
            }
            if (s <= z[static_cast<size_t>(k)]) {
                v[0] = q;
                z[0] = -inf;
                z[1] = inf;
                k = 0;
                continue;
            }
            ++k;
            v[static_cast<size_t>(k)] = q;
            z[static_cast<size_t>(k)] = s;
            z[static_cast<size_t>(k) + 1] = inf;
        }
        k = 0;
        for (int q = 0; q < n; ++q) {
            // q only grows, so k never has to step back; the inf put behind the last parabola ends
            // the search.
            while (z[static_cast<size_t>(k) + 1] < static_cast<float>(q))
                ++k;
            int p = v[static_cast<size_t>(k)];
            out[static_cast<size_t>(q)] = static_cast<float>((q - p) * (q - p)) + f[static_cast<size_t>(p)];
        }
        f = out;
    };
    // Columns first, then rows: after the columns d holds squared vertical distances, and the row
    // pass adds the squared horizontal part. What lies beyond the picture does not count as off,
    // so a caller needs a margin of off pixels.
    std::vector<float> line;
    for (int x = 0; x < w; ++x) {
        line.assign(static_cast<size_t>(h), 0);
        for (int y = 0; y < h; ++y)
            line[static_cast<size_t>(y)] = d[static_cast<size_t>(y) * w + x];
        pass(line);
        for (int y = 0; y < h; ++y)
            d[static_cast<size_t>(y) * w + x] = line[static_cast<size_t>(y)];
    }
    for (int y = 0; y < h; ++y) {
        line.assign(d.begin() + static_cast<long>(y) * w, d.begin() + static_cast<long>(y + 1) * w);
        pass(line);
        std::copy(line.begin(), line.end(), d.begin() + static_cast<long>(y) * w);
    }
    return d;
}

// Twice the signed area of the triangle o, a, b: above 0 when b lies left of the line from o to a.
// Divided by the length of that line it is b's distance from it.
float Cross(Vector2 o, Vector2 a, Vector2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Convex hull, counter-clockwise (Andrew's monotone chain).
std::vector<Vector2> Hull2D(std::vector<Vector2> p) {
    std::sort(p.begin(), p.end(), [](Vector2 a, Vector2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (p.size() < 3)
        return p;
    std::vector<Vector2> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // Right turns and straight runs both go (<= 0), so the hull keeps corners only, without
        // points in the middle of an edge.
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The way back along the other side; t keeps this pass from removing corners of the first
    // chain.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    // The second chain ends on the starting point again, so the last entry is dropped. Points on
    // one line leave two corners, which TipAngleDegrees takes as no face.
    h.resize(k - 1);
    return h;
}

// The sRGB curve undone: 0.5 becomes about 0.214. Light may only be mixed or weighted after this
// step.
float Linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float Encoded(float c) {
    // Clamped before the power, since the colour matrix in Deuteranopia has negative weights and
    // can give values outside 0 to 1.
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

// Linear RGB to XYZ relative to the D65 white, then to L*a*b*. Black gives f = 16 / 116 and so L*
// 0; white gives L* 100.
Vector3 Lab(Color c) {
    float r = Linear(c.r), g = Linear(c.g), b = Linear(c.b);
    float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
    float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
    auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

} // namespace

Mask DrawFromAbove(const ItemModel& model, Quaternion rotation, float ppu, Vector2 origin, int width, int height) {
    Mask m{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0)};
    ForEachTriangle(model, rotation, ppu, origin, width, height, [&](size_t, Vector3 a, Vector3 b, Vector3 c) {
        // Depth is ignored and overlapping triangles just set a pixel again. FillTriangle takes
        // either winding, so the faces need not be oriented for this.
        FillTriangle(a, b, c, width, height, [&](int x, int y, float) { m.on[static_cast<size_t>(y) * width + x] = 1; });
    });
    return m;
}

Poses SilhouettePoses(const ItemModel& model) {
    Poses poses;
    for (int k = 0; k < PoseCount; ++k) {
        Quaternion turn = Quaternion::Euler(0, 45.0f * static_cast<float>(k), 0);
        // First find the area and centroid, then draw again centred and scaled to the common area.
        Bounds b = BoundsOf(model, turn);
        // The lower bound keeps the division below finite for a model without extent.
        float span = std::max({b.hi.x - b.lo.x, b.hi.z - b.lo.z, 1e-3f});
        // The longer side takes 240 of the 256 pixels, which leaves about 8 on either side; a span
        // of 2 units gives 120 pixels a unit.
        float ppu = 240.0f / span;
        Vector2 mid{(b.lo.x + b.hi.x) / 2, (b.lo.z + b.hi.z) / 2};
        Mask probe = DrawFromAbove(model, turn, ppu, mid, 256, 256);
        double n = 0, sx = 0, sy = 0;
        for (int y = 0; y < probe.height; ++y)
            for (int x = 0; x < probe.width; ++x)
                if (probe.At(x, y)) {
                    n += 1;
                    sx += x + 0.5;
                    sy += y + 0.5;
                }
        Silhouette& s = poses[static_cast<size_t>(k)];
        // A pose that covers no pixel keeps its bits at zero.
        if (n == 0)
            continue;
        // The mean pixel turned back into scene units: a mean x of 140 at 120 pixels a unit lies
        // (140 - 128) / 120 = 0.1 right of the middle. The sign flips for z because rows count
        // downwards.
        Vector2 centroid{mid.x + static_cast<float>((sx / n - 128) / ppu), mid.y - static_cast<float>((sy / n - 128) / ppu)};
        float area = static_cast<float>(n) / (ppu * ppu);
        // Area grows with the square of the scale, hence the root: 4 square units give sqrt(3600 /
        // 4) = 30 pixels a unit, and 4 x 30² = 3600.
        Mask m = DrawFromAbove(model, turn, std::sqrt(static_cast<float>(Silhouette::Area) / area), centroid,
                               Silhouette::Size, Silhouette::Size);
        // Pixels are packed row by row, 64 to a word: pixel 130 is bit 2 of word 2.
        for (int i = 0; i < Silhouette::Size * Silhouette::Size; ++i)
            if (m.on[static_cast<size_t>(i)])
                s.bits[static_cast<size_t>(i / 64)] |= uint64_t{1} << (i % 64);
    }
    return poses;
}

float IoU(const Silhouette& a, const Silhouette& b) {
    int both = 0, either = 0;
    for (int i = 0; i < Silhouette::Words; ++i) {
        both += std::popcount(a.bits[static_cast<size_t>(i)] & b.bits[static_cast<size_t>(i)]);
        either += std::popcount(a.bits[static_cast<size_t>(i)] | b.bits[static_cast<size_t>(i)]);
    }
    // Two silhouettes of 3600 pixels that share 3000 have 4200 in either, so about 0.71. Two empty
    // ones count as equal, which also avoids dividing by 0.
    return either ? static_cast<float>(both) / static_cast<float>(either) : 1.0f;
}

float Likeness(const Poses& a, const Poses& b) {
    // One table serves both directions: the best of row i is the match for a's pose i, the best of
    // column i the match for b's pose i.
    std::array<std::array<float, PoseCount>, PoseCount> iou{};
    for (int i = 0; i < PoseCount; ++i)
        for (int j = 0; j < PoseCount; ++j)
            iou[static_cast<size_t>(i)][static_cast<size_t>(j)] = IoU(a[static_cast<size_t>(i)], b[static_cast<size_t>(j)]);
    float ab = 0, ba = 0;
    for (int i = 0; i < PoseCount; ++i) {
        float bestA = 0, bestB = 0;
        for (int j = 0; j < PoseCount; ++j) {
            bestA = std::max(bestA, iou[static_cast<size_t>(i)][static_cast<size_t>(j)]);
            bestB = std::max(bestB, iou[static_cast<size_t>(j)][static_cast<size_t>(i)]);
        }
        ab += bestA;
        ba += bestB;
    }
    return std::min(ab, ba) / PoseCount;
}

float ThicknessPixels(const ItemModel& model) {
    constexpr float fine = 4; // drawn at four times game scale
    Vector2 origin;
    // The margin of 2 puts off pixels around the shape, without which the distances would have
    // nothing to run to. A long bar 48 of these fine pixels wide has its furthest centre 24 away,
    // so the result is 2 x (24 - 0.5) / 4 = 11.75.
    Mask m = DrawAtRest(model, Quaternion::Identity(), GamePixelsPerUnit * fine, 2, origin);
    auto d = SquaredDistanceToOff(m);
    float best = 0;
    for (float v : d)
        best = std::max(best, v);
    // Distances run between pixel centres; the edge lies half a pixel nearer.
    return std::max(0.0f, 2 * (std::sqrt(best) - 0.5f)) / fine;
}

float TipAngleDegrees(const ItemModel& model) {
    float lowest = std::numeric_limits<float>::max();
    for (const Surface& s : model.parts)
        for (const Vertex& v : s.vertices)
            lowest = std::min(lowest, v.p.y);
    // Vertices within 1e-3 of the lowest count as the base, so that rounding does not drop corners
    // of a flat face.
    std::vector<Vector2> base;
    for (const Surface& s : model.parts)
        for (const Vertex& v : s.vertices)
            if (v.p.y < lowest + 1e-3f)
                base.push_back({v.p.x, v.p.z});
    auto hull = Hull2D(base);
    double area = 0;
    for (size_t i = 0; i < hull.size(); ++i)
        area += Cross({0, 0}, hull[i], hull[(i + 1) % hull.size()]) / 2;
    if (hull.size() < 3 || area < 1e-6)
        return 0; // a point or an edge is no face to rest on
    // Distance of the centre of mass's foot (0, 0) to the nearest edge of the base, negative outside.
    float inside = std::numeric_limits<float>::max();
    // The hull runs counter-clockwise, so Cross is above 0 for a foot inside the edge and the
    // smallest value belongs to the edge it tips over first.
    for (size_t i = 0; i < hull.size(); ++i) {
        Vector2 a = hull[i], b = hull[(i + 1) % hull.size()];
        float len = std::hypot(b.x - a.x, b.y - a.y);
        if (len < 1e-6f)
            continue;
        inside = std::min(inside, Cross(a, b, {0, 0}) / len);
    }
    // -lowest is the height of the centre of mass above the base. A foot 0.5 from the edge under a
    // centre 1 up tips at atan(0.5) = 26.6 degrees; a foot outside gives a negative angle.
    return std::atan2(inside, -lowest) * 180.0f / engine::Mathf::PI;
}

namespace {

// The part seen at each pixel of the kind at rest from above (-1 where the floor shows), at twice
// game scale.
std::vector<int> TopParts(const ItemModel& model) {
    constexpr float ppu = 2 * GamePixelsPerUnit;
    Vector2 origin;
    // Only the size and origin of this mask are used, so that both grids below fit the model.
    Mask extent = DrawAtRest(model, Quaternion::Identity(), ppu, 1, origin);
    int w = extent.width, h = extent.height;
    std::vector<float> top(static_cast<size_t>(w) * h, -1e9f);
    std::vector<int> part(static_cast<size_t>(w) * h, -1);
    ForEachTriangle(model, Quaternion::Identity(), ppu, origin, w, h, [&](size_t p, Vector3 a, Vector3 b, Vector3 c) {
        FillTriangle(a, b, c, w, h, [&](int x, int y, float depth) {
            size_t i = static_cast<size_t>(y) * w + x;
            // Strictly higher wins, so at equal depth the part drawn first stays.
            if (depth > top[i]) {
                top[i] = depth;
                part[i] = static_cast<int>(p);
            }
        });
    });
    return part;
}

} // namespace

Color MainColor(const ItemModel& model) {
    // Counted by the colour's text, so parts written with the same text add up even when another
    // colour has the largest single part.
    std::map<std::string, int> cover;
    for (int p : TopParts(model))
        if (p >= 0)
            ++cover[model.parts[static_cast<size_t>(p)].colorText];
    std::string best;
    int most = -1;
    for (auto& [text, n] : cover)
        if (n > most) {
            most = n;
            best = text;
        }
    for (const Surface& s : model.parts)
        if (s.colorText == best)
            return s.color;
    return Color::White();
}

float MeanLightness(const ItemModel& model) {
    double sum = 0;
    int n = 0;
    // Averages the L* of the pixels, not their colours: half black and half white gives 50.
    for (int p : TopParts(model))
        if (p >= 0) {
            sum += Lightness(model.parts[static_cast<size_t>(p)].color);
            ++n;
        }
    return n ? static_cast<float>(sum / n) : 0.0f;
}

float Lightness(Color c) {
    return Lab(c).x;
}

TrayPose PoseForTray(const ItemModel& model, float slotDiameter, float fill, float lift) {
    // The poses a kind may show: as it rests, or stood up with its front (the side towards the
    // bottom of the screen as it rests) or its right side to the camera, its top up the screen.
    // It takes the one that shows the most of it from above; the resting pose unless another
    // shows clearly more, so that a flat kind never turns its edge to the player.
    const Vector3 candidates[] = {{0, 0, 0}, {90, 0, 0}, {0, 0, 90}};
    constexpr float ppu = GamePixelsPerUnit;
    TrayPose best;
    int bestArea = 0;
    for (Vector3 eulers : candidates) {
        Vector2 origin;
        int area = DrawAtRest(model, Quaternion::Euler(eulers), ppu, 1, origin).Count();
        // Each candidate must beat the best so far by a quarter. With a resting area of 400, one
        // of 450 is passed over and one of 520 is taken.
        if (bestArea == 0 || area > bestArea * 1.25f) {
            bestArea = area;
            best.eulers = eulers;
        }
    }
    Quaternion turn = Quaternion::Euler(best.eulers);
    Bounds b = BoundsOf(model, turn);
    best.offset = {-(b.lo.x + b.hi.x) / 2, 0, -(b.lo.z + b.hi.z) / 2};
    // The furthest vertex from the spin axis, so the circle it sweeps fits the slot at any angle.
    // The small start value keeps the scale finite.
    float radius = 1e-3f;
    for (const Surface& s : model.parts)
        for (const Vertex& v : s.vertices) {
            Vector3 p = turn * v.p + best.offset;
            radius = std::max(radius, std::sqrt(p.x * p.x + p.z * p.z));
        }
    float lowest = b.lo.y;
    // A slot of 2, fill 0.9 and radius 0.6 give 1.8 / 1.2 = 1.5.
    best.scale = fill * slotDiameter / (2 * radius);
    // `offset` does not move y, so the lowest point of the turned model still holds: lowest -0.4
    // at scale 1.5 with lift 0.1 puts the origin 0.7 up.
    best.originLift = lift - lowest * best.scale;
    return best;
}

Color Deuteranopia(Color c) {
    // Machado, Oliveira and Fernandes (2009), full severity, on linear RGB.
    float r = Linear(c.r), g = Linear(c.g), b = Linear(c.b);
    // The weights of each row add up to 1 within rounding, so greys stay as they are; alpha passes
    // through.
    return {Encoded(0.367322f * r + 0.860646f * g - 0.227968f * b),
            Encoded(0.280085f * r + 0.672501f * g + 0.047413f * b),
            Encoded(-0.011820f * r + 0.042940f * g + 0.968881f * b), c.a};
}

float ColorDistance(Color a, Color b) {
    Vector3 la = Lab(a), lb = Lab(b);
    return (la - lb).Magnitude();
}

} // namespace pack::models
