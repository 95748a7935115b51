#include "tools/pack/ContactSheet.h"

#include "game/tables/ItemSizeClass.h"
#include "tools/pack/ModelLooks.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>

namespace pack::models {

using engine::Color;
using engine::Quaternion;
using engine::Vector3;

namespace {

constexpr int CellWidth = 132;
constexpr int LabelHeight = 28;
constexpr int UprightBox = 128; // the standing view
constexpr int AboveBox = 108;   // the view from above at game scale: the giant extent is 100 px
constexpr int CellHeight = LabelHeight + UprightBox + AboveBox + 10;
constexpr int RowLabelWidth = 110;
constexpr float UprightPixelsPerUnit = 50;

const Color Paper{0.97f, 0.97f, 0.95f, 1};
const Color Board{0.86f, 0.83f, 0.77f, 1}; // the play area's floor under the items

// A picture in straight (not premultiplied) RGBA floats.
struct Picture {
    int width, height;
    std::vector<Color> pixels;
    Picture(int w, int h, Color fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    Color& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Draws `model` turned by `view` into `pic` at `ppu` pixels a unit around (cx, cy), with a depth
// buffer: after the turn x runs right, y up and z towards the viewer. `light` points at the light in
// those terms.
void Render(const ItemModel& model, Quaternion view, float ppu, float cx, float cy, Vector3 light, Picture& pic) {
    std::vector<float> depth(pic.pixels.size(), -1e9f);
    light = light.Normalized();
    for (const Surface& s : model.parts) {
        std::vector<Vector3> screen;
        std::vector<float> lit;
        for (const Vertex& v : s.vertices) {
            Vector3 p = view * v.p;
            Vector3 n = (view * v.n).Normalized();
            screen.push_back({cx + p.x * ppu, cy - p.y * ppu, p.z});
            lit.push_back(0.42f + 0.58f * std::max(0.0f, Vector3::Dot(n, light)));
        }
        for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
            uint32_t ia = s.indices[i], ib = s.indices[i + 1], ic = s.indices[i + 2];
            float shade = (lit[ia] + lit[ib] + lit[ic]) / 3;
            FillTriangle(screen[ia], screen[ib], screen[ic], pic.width, pic.height, [&](int x, int y, float z) {
                size_t at = static_cast<size_t>(y) * pic.width + x;
                if (z <= depth[at])
                    return;
                depth[at] = z;
                pic.pixels[at] = {s.color.r * shade, s.color.g * shade, s.color.b * shade, 1};
            });
        }
    }
}

// The standing view: turned a little towards the viewer and seen from slightly above.
Quaternion Upright() {
    return Quaternion::Euler(22, 0, 0) * Quaternion::Euler(0, -30, 0);
}

// From above as the scene camera sees it. The game mirrors the model's x into its own left-handed
// space and looks down with scene z up the screen: in the model's terms, -x to the right, z up and
// y towards the viewer.
Quaternion FromAbove() {
    return Quaternion::AngleAxis(180, Vector3{0, 1, 1}.Normalized());
}

// Where the scene's sun shines from, in the model's terms (the scene's light turned 60 degrees down
// and 30 to the side, its x mirrored back).
Vector3 SunFromModel() {
    Vector3 toSun = Quaternion::Euler(60, -30, 0) * Vector3{0, 0, -1};
    return {-toSun.x, toSun.y, toSun.z};
}

void Text(cairo_t* cr, double x, double y, const std::string& text, double size, bool bold = false) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.2);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

} // namespace

bool WriteContactSheet(const std::vector<ItemModel>& models, const std::filesystem::path& file, std::ostream& err) {
    // Categories in the order they first appear; kinds by size class, then as given.
    std::vector<std::string> categories;
    std::map<std::string, std::vector<const ItemModel*>> byCategory;
    for (const ItemModel& m : models) {
        if (!byCategory.count(m.category))
            categories.push_back(m.category);
        byCategory[m.category].push_back(&m);
    }
    size_t columns = 0;
    for (auto& [category, list] : byCategory) {
        std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->sizeClass < b->sizeClass; });
        columns = std::max(columns, list.size());
    }
    const int panelHeight = 40 + static_cast<int>(categories.size()) * CellHeight;
    const int width = RowLabelWidth + static_cast<int>(columns) * CellWidth + 10;
    const int height = 2 * panelHeight;

    // The models, drawn once in full colour; the lower panel is the same under deuteranopia.
    Picture panel(width, panelHeight, Paper);
    for (size_t row = 0; row < categories.size(); ++row) {
        int top = 40 + static_cast<int>(row) * CellHeight;
        const auto& list = byCategory[categories[row]];
        for (size_t col = 0; col < list.size(); ++col) {
            const ItemModel& m = *list[col];
            int left = RowLabelWidth + static_cast<int>(col) * CellWidth;
            int aboveTop = top + LabelHeight + UprightBox + 4;
            for (int y = aboveTop; y < aboveTop + AboveBox; ++y)
                for (int x = left + (CellWidth - AboveBox) / 2; x < left + (CellWidth + AboveBox) / 2; ++x)
                    panel.At(x, y) = Board;
            float lowest = 0;
            for (const Surface& s : m.parts)
                for (const Vertex& v : s.vertices)
                    lowest = std::min(lowest, (Upright() * v.p).y);
            Render(m, Upright(), UprightPixelsPerUnit, static_cast<float>(left + CellWidth / 2),
                   static_cast<float>(top + LabelHeight + UprightBox - 4) + lowest * UprightPixelsPerUnit,
                   Vector3{-0.4f, 0.8f, 0.6f}, panel);
            Render(m, FromAbove(), GamePixelsPerUnit, static_cast<float>(left + CellWidth / 2),
                   static_cast<float>(aboveTop + AboveBox / 2), FromAbove() * SunFromModel(), panel);
        }
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (int half = 0; half < 2; ++half)
        for (int y = 0; y < panelHeight; ++y)
            for (int x = 0; x < width; ++x) {
                Color c = panel.At(x, y);
                if (half == 1)
                    c = Deuteranopia(c);
                auto* px = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y + half * panelHeight) * stride) + x;
                *px = (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
            }
    cairo_surface_mark_dirty(surface);

    cairo_t* cr = cairo_create(surface);
    for (int half = 0; half < 2; ++half) {
        int base = half * panelHeight;
        Text(cr, 10, base + 26,
             half == 0 ? "Item kinds: standing upright, and from above at game scale (540 x 960) on the board"
                       : "The same as a player with deuteranopia (red-green colour blindness) sees them",
             17, true);
        for (size_t row = 0; row < categories.size(); ++row) {
            int top = base + 40 + static_cast<int>(row) * CellHeight;
            Text(cr, 10, top + CellHeight / 2.0, categories[row], 15, true);
            const auto& list = byCategory[categories[row]];
            for (size_t col = 0; col < list.size(); ++col) {
                const ItemModel& m = *list[col];
                std::string name = m.name.substr(m.name.find('_') + 1);
                std::string size(ItemSizeClass::Name(m.sizeClass));
                double x = RowLabelWidth + static_cast<double>(col) * CellWidth + 6;
                Text(cr, x, top + 12, name, 11.5, true);
                Text(cr, x, top + 25, size, 10);
            }
        }
    }
    cairo_destroy(cr);
    cairo_status_t status = cairo_surface_write_to_png(surface, file.string().c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        err << "trayfall-pack models: cannot write the contact sheet " << file.string() << ": "
            << cairo_status_to_string(status) << "\n";
        return false;
    }
    return true;
}

} // namespace pack::models
