/*
 * Records images, text and raw triangles as elements in shared vertex and index arrays, then
 * groups them into batches that agree on texture, material and clip. Each Add call opens an
 * element with BeginElement, appends geometry already transformed on the CPU, and closes it with
 * EndElement, which drops what is empty or outside its clip. Finish has to follow the last Add
 * call, because glyph coordinates stay in atlas pixels until the atlas has its final size. It then
 * sorts elements by overlap depth, so that batches merge without changing which element covers
 * which.
 */
#include "engine/render/UIDraw.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Keeps the part of a convex polygon where Dot(n, p - c) >= 0.
void ClipHalfPlane(std::vector<Vector2>& poly, Vector2 n, Vector2 c) {
    // Walks the edges in order, keeping inside corners and adding a point where an edge crosses
    // the line, so the result stays convex with the same winding. An empty polygon stays empty. A
    // corner exactly on the line may appear twice, which only adds a zero-area triangle to a fan.
    std::vector<Vector2> out;
    size_t count = poly.size();
    for (size_t i = 0; i < count; ++i) {
        Vector2 a = poly[i], b = poly[(i + 1) % count];
        float da = Vector2::Dot(n, a - c), db = Vector2::Dot(n, b - c);
        if (da >= 0)
            out.push_back(a);
        if ((da >= 0) != (db >= 0)) {
            // The signs of da and db differ here, so the divisor is never zero. With da = 3 and db
            // = -1, t is 0.75, three quarters of the way to b.
            float t = da / (da - db);
            out.push_back(a + (b - a) * t);
        }
    }
    poly.swap(out);
}

Vector2 Dir(float deg) {
    return {std::cos(deg * Mathf::Deg2Rad), std::sin(deg * Mathf::Deg2Rad)};
}

// The parts of `r` inside the sector from angle `from` counter-clockwise over `sweep` degrees.
std::vector<std::vector<Vector2>> Sector(const Rect& r, Vector2 center, float from, float sweep) {
    std::vector<std::vector<Vector2>> parts;
    sweep = std::clamp(sweep, 0.0f, 360.0f);
    while (sweep > 1e-4f) {
        // Two half-planes can only bound a sector of up to 180 degrees, so a wider one is cut in
        // pieces: 270 becomes 180 and 90.
        float piece = std::min(sweep, 180.0f);
        Vector2 d0 = Dir(from), d1 = Dir(from + piece);
        std::vector<Vector2> poly{
            {r.XMin(), r.YMin()}, {r.XMax(), r.YMin()}, {r.XMax(), r.YMax()}, {r.XMin(), r.YMax()}};
        // The first normal is d0 turned left and keeps what lies counter-clockwise of the start;
        // the second is d1 turned right and keeps what lies clockwise of the end. At 180 degrees
        // both describe the same half-plane.
        ClipHalfPlane(poly, {-d0.y, d0.x}, center);
        ClipHalfPlane(poly, {d1.y, -d1.x}, center);
        if (poly.size() >= 3)
            parts.push_back(std::move(poly));
        from += piece;
        sweep -= piece;
    }
    return parts;
}

} // namespace

// Red lands in the lowest byte and alpha in the highest. Adding 0.5 rounds to the nearest step:
// 0.196 gives 50.48 and is stored as 50.
uint32_t PackColor(Color c) {
    auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

// Elements refer to indices and clips by position, so these arrays have to be emptied together.
// The owner is not reset and carries over to the next elements.
void UIDrawList::Clear() {
    sortOrder = 0;
    vertices_.clear();
    indices_.clear();
    elements_.clear();
    clips_.clear();
    clipStack_.clear();
    batches_.clear();
    batchedIndices_.clear();
}

// Nested clips only ever shrink, since each is cut to the one around it. Every push makes a new
// entry, and batches compare clips by index, so elements under two equal rectangles pushed
// separately do not merge.
void UIDrawList::PushClip(Rect screenRect) {
    Rect r = screenRect;
    if (!clipStack_.empty() && clipStack_.back() >= 0)
        r = r.Intersect(clips_[static_cast<size_t>(clipStack_.back())]);
    clips_.push_back(r);
    clipStack_.push_back(static_cast<int>(clips_.size() - 1));
}

// Only the stack shrinks; the rectangle stays in clips_ because recorded elements still point at
// it. Popping an empty stack does nothing.
void UIDrawList::PopClip() {
    if (!clipStack_.empty())
        clipStack_.pop_back();
}

// The owner and the clip are captured now, so changing either before EndElement does not affect
// this element. Elements cannot nest, as there is a single current_.
void UIDrawList::BeginElement(const Texture* texture, const Material* material) {
    current_ = Element{};
    current_.texture = texture ? texture : Texture::White().get();
    current_.material = material;
    current_.owner = owner;
    current_.clip = clipStack_.empty() ? -1 : clipStack_.back();
    current_.firstIndex = static_cast<uint32_t>(indices_.size());
}

void UIDrawList::EndElement() {
    current_.indexCount = static_cast<uint32_t>(indices_.size()) - current_.firstIndex;
    if (current_.indexCount == 0)
        return;
    // Bounds come from the vertices that the indices use. A NaN coordinate loses every comparison
    // and is ignored; if all are NaN, the bounds stay inverted, which ComputeDepths allows for.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (uint32_t i = current_.firstIndex; i < current_.firstIndex + current_.indexCount; ++i) {
        const Vector2& p = vertices_[indices_[i]].position;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    current_.bounds = Rect::MinMax(x0, y0, x1, y1);
    if (current_.clip >= 0) {
        const Rect& c = clips_[static_cast<size_t>(current_.clip)];
        if (c.width <= 0 || c.height <= 0 || !c.Overlaps(current_.bounds)) {
            // Taking the indices back is enough to discard the element. Its vertices stay in the
            // array with nothing pointing at them.
            indices_.resize(current_.firstIndex);
            return;
        }
    }
    elements_.push_back(current_);
}

void UIDrawList::AddTriangles(const UIVertex* vertices, size_t vertexCount, const uint32_t* indices, size_t indexCount,
                              const Texture* texture, const Material* material) {
    BeginElement(texture, material);
    // The caller's indices count from zero, so they are shifted past the vertices already in the
    // list.
    uint32_t base = static_cast<uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), vertices, vertices + vertexCount);
    for (size_t i = 0; i < indexCount; ++i)
        if (indices[i] < vertexCount)
            indices_.push_back(base + indices[i]);
    // Cuts the element back to whole triangles: with 8 indices kept, the last 2 are removed.
    indices_.resize(current_.firstIndex + (indices_.size() - current_.firstIndex) / 3 * 3);
    EndElement();
}

// The corners have to go round the quad in order, because the two triangles share the diagonal
// from corner 0 to corner 2.
void UIDrawList::AddQuad(const UIVertex (&corners)[4], const Texture* texture, const Material* material) {
    static const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    AddTriangles(corners, 4, quad, 6, texture, material);
}

namespace {

// Appends to the draw list's own arrays through references, so it must not outlive the Add call
// that makes it, nor the transform it points at.
struct Emitter {
    std::vector<UIVertex>& vertices;
    std::vector<uint32_t>& indices;
    const Matrix4x4& m;
    uint32_t color;

    // The untransformed position travels with the vertex beside the transformed one, whose z is
    // dropped.
    UIVertex V(Vector2 local, Vector2 uv) const {
        Vector3 p = m.MultiplyPoint({local.x, local.y, 0});
        return {{p.x, p.y}, uv, color, local};
    }
    // A quad without width or height adds nothing, which lets sliced images pass zero-width
    // borders without a check of their own.
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        if (x1 - x0 <= 0 || y1 - y0 <= 0)
            return;
        uint32_t b = static_cast<uint32_t>(vertices.size());
        vertices.push_back(V({x0, y0}, {u0, v0}));
        vertices.push_back(V({x1, y0}, {u1, v0}));
        vertices.push_back(V({x1, y1}, {u1, v1}));
        vertices.push_back(V({x0, y1}, {u0, v1}));
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(b + i);
    }
};

} // namespace

void UIDrawList::AddImage(const UIImageDraw& img) {
    const Sprite* sp = img.sprite;
    BeginElement(sp ? sp->GetTexture().get() : nullptr, img.material);
    Emitter e{vertices_, indices_, img.transform, PackColor(img.color)};
    Rect r = img.rect;
    float u0 = sp ? sp->U0() : 0, u1 = sp ? sp->U1() : 1;
    // Image rows run from the top down, so v is larger at the bottom edge; without a sprite the
    // whole texture is used, from 1 at the bottom to 0 at the top.
    float vb = sp ? sp->VBottom() : 1, vt = sp ? sp->VTop() : 0;

    UIImageType type = img.type;
    if (type == UIImageType::Sliced && (!sp || !sp->HasBorder()))
        type = UIImageType::Simple;
    if (type == UIImageType::Tiled)
        type = UIImageType::Simple;

    if (img.preserveAspect && sp && type != UIImageType::Sliced && sp->Size().x > 0 && sp->Size().y > 0 &&
        r.width > 0 && r.height > 0) {
        // Fits the sprite inside the rectangle and centres it. A 2:1 sprite in a 100 x 100
        // rectangle gets a height of 50 and moves up by 25.
        float aspect = sp->Size().x / sp->Size().y;
        if (r.width / r.height > aspect) {
            float w = r.height * aspect;
            r = {r.x + (r.width - w) * 0.5f, r.y, w, r.height};
        } else {
            float h = r.width / aspect;
            r = {r.x, r.y + (r.height - h) * 0.5f, r.width, h};
        }
    }

    if (type == UIImageType::Simple) {
        e.Quad(r.XMin(), r.YMin(), r.XMax(), r.YMax(), u0, vb, u1, vt);
    } else if (type == UIImageType::Sliced) {
        Vector4 b = sp->Border();
        // Sprite pixels per local unit. With 200 pixels per unit, a reference of 100 and a
        // multiplier of 1, unit is 2 and a border of 20 pixels becomes 10 units wide.
        float unit = sp->PixelsPerUnit() / std::max(img.referencePixelsPerUnit, 1e-3f) *
                     std::max(img.pixelsPerUnitMultiplier, 1e-3f);
        float bl = b.x / unit, bb = b.y / unit, br = b.z / unit, bt = b.w / unit;
        // Borders too wide for the rectangle shrink in proportion, so the columns never cross: 30
        // and 10 in a width of 20 become 15 and 5, with no middle left.
        if (bl + br > r.width && bl + br > 0) {
            float k = r.width / (bl + br);
            bl *= k;
            br *= k;
        }
        if (bb + bt > r.height && bb + bt > 0) {
            float k = r.height / (bb + bt);
            bb *= k;
            bt *= k;
        }
        float tw = static_cast<float>(sp->GetTexture()->Width()), th = static_cast<float>(sp->GetTexture()->Height());
        float xs[4] = {r.XMin(), r.XMin() + bl, r.XMax() - br, r.XMax()};
        float ys[4] = {r.YMin(), r.YMin() + bb, r.YMax() - bt, r.YMax()};
        // Texture cuts use the borders in pixels, not the shrunken sizes, so a narrow image
        // squeezes its corners instead of cropping them. The v cuts subtract from the bottom and
        // add at the top because v runs downwards.
        float us[4] = {u0, u0 + b.x / tw, u1 - b.z / tw, u1};
        float vs[4] = {vb, vb - b.y / th, vt + b.w / th, vt};
        for (int yi = 0; yi < 3; ++yi)
            for (int xi = 0; xi < 3; ++xi) {
                if (xi == 1 && yi == 1 && !img.fillCenter)
                    continue;
                e.Quad(xs[xi], ys[yi], xs[xi + 1], ys[yi + 1], us[xi], vs[yi], us[xi + 1], vs[yi + 1]);
            }
    } else { // Filled
        float amount = Mathf::Clamp01(img.fillAmount);
        // Maps a point of the full rectangle to its texture coordinate, so a partial fill reveals
        // part of the image rather than squeezing all of it in.
        auto uvAt = [&](Vector2 p) {
            float tx = r.width > 0 ? (p.x - r.x) / r.width : 0, ty = r.height > 0 ? (p.y - r.y) / r.height : 0;
            return Vector2{u0 + (u1 - u0) * tx, vb + (vt - vb) * ty};
        };
        if (img.fillMethod == UIFillMethod::Horizontal) {
            float w = r.width * amount;
            // Origin 1 anchors the fill at the right edge. With a width of 200 and an amount of
            // 0.25, the quad covers the last 50 units and the last quarter of the u range.
            float x0 = img.fillOrigin == 1 ? r.XMax() - w : r.XMin();
            Vector2 a = uvAt({x0, r.YMin()}), b = uvAt({x0 + w, r.YMax()});
            e.Quad(x0, r.YMin(), x0 + w, r.YMax(), a.x, a.y, b.x, b.y);
        } else if (img.fillMethod == UIFillMethod::Vertical) {
            float h = r.height * amount;
            float y0 = img.fillOrigin == 1 ? r.YMax() - h : r.YMin();
            Vector2 a = uvAt({r.XMin(), y0}), b = uvAt({r.XMax(), y0 + h});
            e.Quad(r.XMin(), y0, r.XMax(), y0 + h, a.x, a.y, b.x, b.y);
        } else {
            Vector2 center;
            // Angles are in degrees, counter-clockwise from the right. Both start angles are
            // chosen so that a full sweep covers the same area in either direction.
            float cwStart = 0, ccwStart = 0, full = 360;
            int o = std::clamp(img.fillOrigin, 0, 3);
            if (img.fillMethod == UIFillMethod::Radial360) {
                center = r.Center();
                // Origins 0 to 3 start at the bottom, right, top and left.
                const float starts[4] = {270, 0, 90, 180};
                cwStart = ccwStart = starts[o];
            } else if (img.fillMethod == UIFillMethod::Radial180) {
                full = 180;
                // The pivot is the middle of an edge: bottom, left, top, right. From the bottom, a
                // full fill covers 0 to 180 degrees, begun at 180 when clockwise and at 0
                // otherwise.
                const Vector2 centers[4] = {{r.Center().x, r.YMin()},
                                            {r.XMin(), r.Center().y},
                                            {r.Center().x, r.YMax()},
                                            {r.XMax(), r.Center().y}};
                const float cw[4] = {180, 90, 0, 270}, ccw[4] = {0, -90, 180, 90};
                center = centers[o];
                cwStart = cw[o];
                ccwStart = ccw[o];
            } else {
                full = 90;
                const Vector2 centers[4] = {
                    {r.XMin(), r.YMin()}, {r.XMin(), r.YMax()}, {r.XMax(), r.YMax()}, {r.XMax(), r.YMin()}};
                const float cw[4] = {90, 0, 270, 180}, ccw[4] = {0, 270, 180, 90};
                center = centers[o];
                cwStart = cw[o];
                ccwStart = ccw[o];
            }
            float sweep = full * amount;
            // Sector only sweeps counter-clockwise, so a clockwise fill begins its sweep short of
            // the start angle and ends on it. Radial360 from the top (90) at 0.25 runs from 0 to
            // 90 degrees, the upper right quarter.
            float from = img.fillClockwise ? cwStart - sweep : ccwStart;
            for (auto& poly : Sector(r, center, from, sweep)) {
                uint32_t base = static_cast<uint32_t>(vertices_.size());
                for (Vector2 p : poly)
                    vertices_.push_back(e.V(p, uvAt(p)));
                // The pieces are convex, so a fan from the first point fills them without overlap.
                for (uint32_t k = 1; k + 1 < poly.size(); ++k)
                    indices_.insert(indices_.end(), {base, base + k, base + k + 1});
            }
        }
    }
    EndElement();
}

TextLayout UIDrawList::AddText(const UITextDraw& t) {
    TextLayout layout = TextEngine::Layout(t.text, t.style, {t.rect.width, t.rect.height});
    AddText(t, layout);
    return layout;
}

// Takes a layout the caller already has, which must suit t.rect: only the rectangle's position is
// used here, and nothing is wrapped or aligned again.
void UIDrawList::AddText(const UITextDraw& t, const TextLayout& layout) {
    if (layout.glyphs.empty())
        return;
    Texture& atlas = TextEngine::Atlas();
    BeginElement(&atlas, t.material);
    // Has to come after BeginElement, which resets current_. It tells Finish to divide these
    // coordinates by the atlas size.
    current_.uvInPixels = true;
    const Matrix4x4& m = t.transform;
    // Length of the transformed x axis, so rotation does not affect it. The test below is written
    // to catch NaN as well as a collapsed transform.
    float scale = std::sqrt(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0));
    if (!(scale > 1e-4f))
        scale = 1;
    Emitter e{vertices_, indices_, m, 0};
    auto emit = [&](const TextGlyph& g, Vector2 offset, uint32_t color) {
        // Glyphs are rasterised at their size on screen, so scaled text stays sharp: size 14 at
        // scale 1.5 asks for 21 pixels.
        int px = std::max(1, static_cast<int>(std::lround(g.size * scale)));
        AtlasGlyph a;
        if (!TextEngine::FindGlyph(g, px, a))
            return;
        // Uses the size actually rasterised, so rounding in px does not distort the quad. At 21
        // pixels for size 14, k is 1.5 and a bitmap 12 pixels wide covers 8 units.
        float k = static_cast<float>(a.pixelSize) / std::max(g.size, 1e-3f); // raster pixels per local unit
        float x0 = t.rect.x + g.origin.x + a.bearingX / k + offset.x;
        float y1 = t.rect.y + g.origin.y + a.bearingY / k + offset.y;
        float x1 = x0 + a.width / k, y0 = y1 - a.height / k;
        e.color = color;
        float baseY = t.rect.y + g.origin.y + offset.y;
        // Italic shears the quad around the baseline: a corner 10 units above it moves 2 to the
        // right, one below it moves left, and the pen position holds.
        float slant = g.italic ? 0.2f : 0.0f;
        uint32_t b = static_cast<uint32_t>(vertices_.size());
        // Texture coordinates in atlas pixels (v down); Finish() divides by the atlas size.
        vertices_.push_back(e.V({x0 + (y0 - baseY) * slant, y0}, {a.cell.x, a.cell.y + a.cell.height}));
        vertices_.push_back(e.V({x1 + (y0 - baseY) * slant, y0}, {a.cell.x + a.cell.width, a.cell.y + a.cell.height}));
        vertices_.push_back(e.V({x1 + (y1 - baseY) * slant, y1}, {a.cell.x + a.cell.width, a.cell.y}));
        vertices_.push_back(e.V({x0 + (y1 - baseY) * slant, y1}, {a.cell.x, a.cell.y}));
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices_.push_back(b + i);
    };
    if (t.outlineWidth > 0 && t.outlineColor.a > 0.001f) {
        // Rings of copies, close enough on screen (a pixel apart at most) that the halo has no gaps.
        float radius = t.outlineWidth * scale;
        int rings = std::max(1, static_cast<int>(std::ceil(radius / 2)));
        uint32_t color = PackColor(t.outlineColor);
        for (const TextGlyph& g : layout.glyphs)
            for (int ring = 1; ring <= rings; ++ring) {
                float r = t.outlineWidth * static_cast<float>(ring) / static_cast<float>(rings);
                // About one copy per screen pixel of circumference, and at least 8. An outline 3
                // pixels wide has two rings of 10 and 19 copies, so each glyph costs 29 extra
                // quads.
                int steps = std::max(8, static_cast<int>(std::ceil(2 * 3.14159265f * r * scale)));
                for (int i = 0; i < steps; ++i) {
                    float angle = 2 * 3.14159265f * static_cast<float>(i) / static_cast<float>(steps);
                    emit(g, {r * std::cos(angle), r * std::sin(angle)}, color);
                }
            }
    }
    // The fill follows the outlines of all glyphs within the same element, so index order draws it
    // over them, neighbouring halos included.
    if (t.style.color.a > 0.001f)
        for (const TextGlyph& g : layout.glyphs)
            emit(g, {0, 0}, PackColor(g.color));
    EndElement();
}

void UIDrawList::Finish() {
    // Glyph coordinates become normalised against the atlas as it stands after every glyph was added.
    normalised_.assign(vertices_.size(), 0);
    for (Element& el : elements_) {
        if (!el.uvInPixels)
            continue;
        // Clearing the flag keeps a second Finish from dividing the same coordinates again.
        el.uvInPixels = false;
        float w = static_cast<float>(el.texture->Width()), h = static_cast<float>(el.texture->Height());
        for (uint32_t i = el.firstIndex; i < el.firstIndex + el.indexCount; ++i) {
            uint32_t v = indices_[i];
            // The two triangles of a glyph share vertices, and each vertex may be divided only
            // once.
            if (normalised_[v])
                continue;
            normalised_[v] = 1;
            vertices_[v].uv = {vertices_[v].uv.x / w, vertices_[v].uv.y / h};
        }
    }

    // Batch key of each element: first appearance of its (texture, material, clip).
    size_t n = elements_.size();
    key_.resize(n);
    keys_.clear();
    for (size_t i = 0; i < n; ++i) {
        const Element& el = elements_[i];
        // A run of equal neighbours reuses the previous key and skips the linear search.
        if (i > 0 && el.texture == elements_[i - 1].texture && el.material == elements_[i - 1].material &&
            el.clip == elements_[i - 1].clip) {
            key_[i] = key_[i - 1];
            continue;
        }
        size_t k = 0;
        while (k < keys_.size() &&
               !(keys_[k].texture == el.texture && keys_[k].material == el.material && keys_[k].clip == el.clip))
            ++k;
        if (k == keys_.size())
            keys_.push_back({el.texture, el.material, el.clip});
        key_[i] = static_cast<int>(k);
    }
    order_.resize(n);
    for (size_t i = 0; i < n; ++i)
        order_[i] = static_cast<uint32_t>(i);
    // Sorting brings together elements that share a key and do not cover each other. Four separate
    // elements alternating between two textures all get depth 0 and make two batches instead of
    // four.
    if (n <= 2000) {
        ComputeDepths();
        // Stable by (depth, key): the element index breaks ties.
        std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
            if (depth_[a] != depth_[b])
                return depth_[a] < depth_[b];
            if (key_[a] != key_[b])
                return key_[a] < key_[b];
            return a < b;
        });
    }
    // Too many to order: the elements keep their order and only neighbours merge.
    batches_.clear();
    batchedIndices_.clear();
    batchedIndices_.reserve(indices_.size());
    for (uint32_t i : order_) {
        const Element& el = elements_[i];
        // Only the last batch may take the element; joining an earlier one would draw it before
        // the batches in between.
        bool merge = !batches_.empty() && batches_.back().texture == el.texture &&
                     batches_.back().material == el.material && batches_.back().clip == el.clip;
        if (!merge)
            batches_.push_back({el.texture, el.material, el.clip, static_cast<uint32_t>(batchedIndices_.size()), 0});
        batchedIndices_.insert(batchedIndices_.end(), indices_.begin() + el.firstIndex,
                               indices_.begin() + el.firstIndex + el.indexCount);
        batches_.back().indexCount += el.indexCount;
    }
}

void UIDrawList::ComputeDepths() {
    // An element must draw after every earlier element it overlaps with another key: its depth is
    // one more than theirs (the same as theirs for its own key). Only elements that share a cell of
    // a grid over the screen can overlap, so each one is compared with those of its cells alone.
    size_t n = elements_.size();
    depth_.assign(n, 0);
    auto usable = [](const Rect& b) {
        return !std::isnan(b.x) && !std::isnan(b.y) && !std::isnan(b.XMax()) && !std::isnan(b.YMax());
    };
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Element& el : elements_) {
        const Rect& b = el.bounds;
        if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.XMax()) || !std::isfinite(b.YMax()))
            continue; // it is clamped into the grid
        x0 = std::min(x0, b.x);
        y0 = std::min(y0, b.y);
        x1 = std::max(x1, b.XMax());
        y1 = std::max(y1, b.YMax());
    }
    // Aims at about two elements per cell: 200 elements give a 10 x 10 grid.
    int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n) / 2.0)), 1, 64);
    // If all bounds share one coordinate the scale is 0, and everything falls into the first cell
    // on that axis.
    float sx = x1 > x0 ? static_cast<float>(side) / (x1 - x0) : 0.0f;
    float sy = y1 > y0 ? static_cast<float>(side) / (y1 - y0) : 0.0f;
    // Monotonic in v, so two rectangles that overlap always share the cell of a common point.
    auto cell = [side](float v, float origin, float scale) {
        float c = (v - origin) * scale;
        // Also catches NaN, which an infinite bound times a zero scale produces. Large values are
        // caught below before the cast, since converting a float beyond int's range is undefined.
        if (!(c > 0))
            return 0;
        if (c >= static_cast<float>(side))
            return side - 1;
        return static_cast<int>(c);
    };
    // Each cell holds the head of a linked list inside cellEntries_, with -1 as its end, so one
    // array serves the whole grid.
    cellHead_.assign(static_cast<size_t>(side) * side, -1);
    cellEntries_.clear();
    seen_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Rect& b = elements_[i].bounds;
        if (!usable(b))
            continue; // NaN bounds overlap nothing
        // min/max: a list of only NaN vertices leaves a rectangle of negative width.
        int cx0 = cell(std::min(b.x, b.XMax()), x0, sx), cx1 = cell(std::max(b.x, b.XMax()), x0, sx);
        int cy0 = cell(std::min(b.y, b.YMax()), y0, sy), cy1 = cell(std::max(b.y, b.YMax()), y0, sy);
        // Starts at 1 because seen_ is filled with 0. A fresh stamp per element avoids clearing
        // seen_ each time.
        uint32_t stamp = static_cast<uint32_t>(i) + 1;
        int depth = 0;
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                for (int e = cellHead_[static_cast<size_t>(cy) * side + cx]; e >= 0; e = cellEntries_[e].next) {
                    uint32_t j = cellEntries_[e].element;
                    // A large element is listed in many cells but needs comparing only once.
                    if (seen_[j] == stamp)
                        continue;
                    seen_[j] = stamp;
                    if (b.Overlaps(elements_[j].bounds))
                        depth = std::max(depth, depth_[j] + (key_[i] != key_[j] ? 1 : 0));
                }
        // Elements are visited in recording order, so every depth read above was already final. An
        // icon over a panel with another key gets 1, and a second icon overlapping both, with the
        // first icon's key, also gets 1.
        depth_[i] = depth;
        // The element enters the grid only after its own comparisons, so it never meets itself and
        // later ones find it.
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) {
                int& head = cellHead_[static_cast<size_t>(cy) * side + cx];
                cellEntries_.push_back({static_cast<uint32_t>(i), head});
                head = static_cast<int>(cellEntries_.size() - 1);
            }
    }
}

} // namespace engine
