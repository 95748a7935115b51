// The renderer's side of the UI: what a canvas hands over to be drawn.
//
// Every frame the renderer walks the scene, finds each active component that also implements
// UICanvasSource, gives it a cleared UIDrawList and the screen size, and draws the filled lists in
// increasing `sortOrder` (ties: scene order) over the 3D scene and the world sprites. Nothing here
// needs a GL context: a headless run can build and inspect the same lists.
//
// Coordinates. Every element is described in its own local space (a RectTransform's rectangle) and
// carries `transform`, the matrix from that local space to screen pixels (origin bottom-left, y up,
// the same space as the pointer). Canvas scaling, rotation (the lucky wheel) and scale tweens all
// live in that matrix. Rectangles are (x, y, width, height) with (x, y) the bottom-left corner.
//
// Order and batching. Elements draw in the order they were added (hierarchy order: parents before
// children, siblings by index). When the list is finished, elements that do not overlap anything
// of a different texture/material/clip drawn before them are moved together, so a canvas usually
// costs one draw call per texture atlas (sprites of one atlas, and the glyph atlas for all texts).
// Lists of more than 2,000 elements keep their order and merge neighbours only.
//
// Clipping. PushClip/PopClip bracket the elements of a rectangular mask (screen pixels); nested
// clips intersect. Elements wholly outside their clip are dropped.
//
// Images. `Simple` stretches the sprite over the rectangle (or fits it with `preserveAspect`).
// `Sliced` keeps the sprite's nine-slice borders (Sprite::Border, pixels) at their size — border
// pixels become local units through the sprite's pixels per unit relative to
// `referencePixelsPerUnit`, divided by `pixelsPerUnitMultiplier` — and stretches the middle;
// borders larger than the rectangle shrink proportionally. `Filled` shows `fillAmount` (0..1) of
// the image: Horizontal (origin 0 left, 1 right), Vertical (0 bottom, 1 top), Radial90 (0
// bottom-left, 1 top-left, 2 top-right, 3 bottom-right corner), Radial180 (0 bottom, 1 left, 2 top,
// 3 right edge), Radial360 (0 bottom, 1 right, 2 top, 3 left), clockwise or not. `Tiled` draws as
// Simple for now. Without a sprite the image is a plain rectangle of its colour.
//
// Texts. AddText lays the text out with TextEngine (rich-text tags, wrapping, alignment, best fit;
// see Text.h) inside the rectangle and adds its glyphs; TextEngine::PreferredWidth/Height give the
// sizes layout groups and content-size fitters ask for. Glyphs are rasterised for the pixel size
// they cover on screen (font size times the transform's scale), so scaled canvases stay sharp.
//
// Materials. An element may carry a Material whose shader is a UI shader ("UI/Default",
// "UI/GuideMask", see Material.h); its properties are read when the list is drawn.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Rect.h"
#include "engine/render/Sprite.h"
#include "engine/render/Text.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

struct UIVertex {
    Vector2 position; // screen pixels
    Vector2 uv;
    uint32_t color; // RGBA, 8 bits each, red in the lowest byte
    Vector2 local;  // the element's local coordinates (for UI shaders such as the guide mask)
};

uint32_t PackColor(Color c);

enum class UIImageType { Simple, Sliced, Tiled, Filled };
enum class UIFillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

struct UIImageDraw {
    Matrix4x4 transform; // local space to screen pixels
    Rect rect;           // in local space
    const Sprite* sprite = nullptr;
    Color color = Color::White();
    UIImageType type = UIImageType::Simple;
    bool preserveAspect = false;
    bool fillCenter = true; // sliced: draw the middle
    UIFillMethod fillMethod = UIFillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1.0f;
    bool fillClockwise = true;
    float pixelsPerUnitMultiplier = 1.0f;
    float referencePixelsPerUnit = 100.0f;
    const Material* material = nullptr;
};

struct UITextDraw {
    Matrix4x4 transform; // local space to screen pixels
    Rect rect;           // in local space
    std::string_view text;
    TextStyle style; // colour, size, alignment, wrapping, rich text
    const Material* material = nullptr;
    // A halo under the glyphs: each glyph drawn again around itself, `outlineWidth` local units out,
    // in `outlineColor`, before the fill. It keeps a light text legible on any plate behind it.
    float outlineWidth = 0;
    Color outlineColor{0, 0, 0, 0};
};

class UIDrawList {
public:
    struct Element {
        Rect bounds; // screen pixels
        const Texture* texture = nullptr;
        const Material* material = nullptr;
        int clip = -1; // index into Clips(), -1 for none
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
        bool uvInPixels = false;     // glyphs: texture coordinates in atlas pixels until Finish()
        const void* owner = nullptr; // what `owner` named while the element was added
    };
    struct Batch {
        const Texture* texture = nullptr;
        const Material* material = nullptr;
        int clip = -1;
        uint32_t firstIndex = 0; // into BatchedIndices()
        uint32_t indexCount = 0;
    };

    int sortOrder = 0;
    // Tags the elements added from now on (a canvas names the graphic it draws), so that a tool
    // reading a frame back knows which widget drew which pixels.
    const void* owner = nullptr;

    void Clear();
    void PushClip(Rect screenRect);
    void PopClip();

    void AddImage(const UIImageDraw& image);
    // Returns the layout used (for callers that place carets or size themselves).
    TextLayout AddText(const UITextDraw& text);
    // The glyphs of `layout`, made by TextEngine::Layout for this text in this rectangle (a widget
    // that keeps its layout between frames).
    void AddText(const UITextDraw& text, const TextLayout& layout);
    // Four corners in order bottom-left, bottom-right, top-right, top-left.
    void AddQuad(const UIVertex (&corners)[4], const Texture* texture, const Material* material = nullptr);
    // Raw triangles (indices relative to `vertices`).
    void AddTriangles(const UIVertex* vertices, size_t vertexCount, const uint32_t* indices, size_t indexCount,
                      const Texture* texture, const Material* material = nullptr);

    // Settles texture coordinates and groups the elements into batches (the renderer calls it).
    void Finish();

    const std::vector<UIVertex>& Vertices() const { return vertices_; }
    const std::vector<uint32_t>& Indices() const { return indices_; }
    const std::vector<Element>& Elements() const { return elements_; }
    const std::vector<Rect>& Clips() const { return clips_; }
    const std::vector<Batch>& Batches() const { return batches_; }
    const std::vector<uint32_t>& BatchedIndices() const { return batchedIndices_; }

private:
    void BeginElement(const Texture* texture, const Material* material);
    void EndElement();
    void ComputeDepths();

    std::vector<UIVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<Element> elements_;
    std::vector<Rect> clips_;
    std::vector<int> clipStack_;
    std::vector<Batch> batches_;
    std::vector<uint32_t> batchedIndices_;
    Element current_;

    // Finish()'s working space, kept so that a list drawn every frame allocates nothing.
    struct BatchKey {
        const Texture* texture;
        const Material* material;
        int clip;
    };
    struct CellEntry {
        uint32_t element;
        int next; // the cell's previous entry, -1 at the end
    };
    std::vector<uint8_t> normalised_;
    std::vector<BatchKey> keys_;
    std::vector<int> key_, depth_;
    std::vector<uint32_t> order_, seen_;
    std::vector<int> cellHead_;
    std::vector<CellEntry> cellEntries_;
};

// Implemented by the UI toolkit's canvas component; the renderer finds it in the scene.
class UICanvasSource {
public:
    virtual ~UICanvasSource() = default;
    // Fills `list` (cleared, sortOrder 0) with the canvas's elements in drawing order.
    virtual void BuildUI(UIDrawList& list, Vector2 screenSize) = 0;
};

} // namespace engine
