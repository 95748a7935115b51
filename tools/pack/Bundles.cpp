// The "bundles" step: builds the three asset bundles of the UI into StreamingAssets/ and the
// scene into Resources/Scenes/.
//   ui         every SVG of art/ui/ rasterised (librsvg + cairo) and packed into atlases; sprites
//              are named "UI/<file name>", nine-slice borders come from art/sprites.json
//   windows    the window prefabs of windows/ and the clips and controllers of windows/Anim/
//   materials  the materials of materials/ (JSON)
// The sprites the scene's own windows need are also written as the packed atlas Resources/UI,
// and the window animations as Resources/Anim/, because the scene shows its windows before the
// bundles are open. A scene (scenes/*.scene) may include node trees from files among its
// children: {"include": "windows/LoadingWindow.prefab", "active": false} takes the file's tree
// with the listed keys replaced. Every prefab and scene is instantiated once to prove that its component
// types, fields, references and assets resolve. Each bundle file is written with its first
// BundleFile::InvertedPrefixLength bytes complemented.
#include "tools/pack/PackStep.h"

#include "engine/anim/AnimationClip.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/io/Resources.h"
#include "engine/ui/AssetBundle.h"
#include "game/foundation/AssetBundleManager.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using engine::AssetBundle;
using engine::BundleEntryKind;
using engine::Json;

namespace {

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> Files(const fs::path& dir, const std::string& ext, bool recursive = false) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return out;
    if (recursive) {
        for (auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_regular_file() && e.path().extension() == ext)
                out.push_back(e.path());
    } else {
        for (auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file() && e.path().extension() == ext)
                out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct SpriteSource {
    std::string name; // file stem
    fs::path file;
    RsvgHandle* svg = nullptr;
    int width = 0, height = 0;
    Json border = Json::array({0, 0, 0, 0});
    bool scene = false;
    int x = 0, y = 0, page = 0; // placement
};

struct Page {
    int width = 0, height = 0;
    std::vector<SpriteSource*> sprites;
};

// Shelf packing, tallest first; a page is cut to the height it uses.
std::vector<Page> Pack(std::vector<SpriteSource*> sprites, int size, int padding) {
    std::stable_sort(sprites.begin(), sprites.end(), [](auto* a, auto* b) { return a->height > b->height; });
    std::vector<Page> pages(1);
    int x = padding, y = padding, shelf = 0;
    for (SpriteSource* s : sprites) {
        if (x + s->width + padding > size) {
            x = padding;
            y += shelf + padding;
            shelf = 0;
        }
        if (y + s->height + padding > size) {
            pages.emplace_back();
            x = padding;
            y = padding;
            shelf = 0;
        }
        s->x = x;
        s->y = y;
        s->page = static_cast<int>(pages.size() - 1);
        pages.back().sprites.push_back(s);
        pages.back().width = size;
        pages.back().height = std::max(pages.back().height, y + s->height + padding);
        x += s->width + padding;
        shelf = std::max(shelf, s->height);
    }
    return pages;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Repeats each sprite's outermost pixels into the padding around it (up to `ring` pixels, half the
// padding so that neighbours do not meet). A sprite drawn larger than its pixels samples a little
// beyond its edge; with the padding transparent, a full-bleed picture such as a background would get
// a dim seam at the screen's edges.
void ExtrudeEdges(cairo_surface_t* surface, const Page& page, int ring) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface), height = cairo_image_surface_get_height(surface);
    auto px = [&](int x, int y) { return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride) + x; };
    for (const SpriteSource* s : page.sprites) {
        if (s->width <= 0 || s->height <= 0)
            continue;
        for (int y = std::max(0, s->y - ring); y < std::min(height, s->y + s->height + ring); ++y)
            for (int x = std::max(0, s->x - ring); x < std::min(page.width, s->x + s->width + ring); ++x) {
                int cx = std::clamp(x, s->x, s->x + s->width - 1), cy = std::clamp(y, s->y, s->y + s->height - 1);
                if (cx != x || cy != y)
                    *px(x, y) = *px(cx, cy);
            }
    }
    cairo_surface_mark_dirty(surface);
}

// The page's picture (PNG) and sprite table, sprites named `prefix` + file name.
bool RenderPage(const Page& page, int padding, const std::string& prefix, const std::string& texture, std::string& png,
                Json& table, std::ostream& err) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, page.width, std::max(page.height, 1));
    cairo_t* cr = cairo_create(surface);
    table = Json{{"texture", texture}, {"sprites", Json::array()}};
    bool ok = true;
    for (SpriteSource* s : page.sprites) {
        RsvgRectangle viewport{static_cast<double>(s->x), static_cast<double>(s->y), static_cast<double>(s->width),
                               static_cast<double>(s->height)};
        GError* error = nullptr;
        if (!rsvg_handle_render_document(s->svg, cr, &viewport, &error)) {
            err << "bundles: " << s->file.string() << ": cannot be drawn: " << (error ? error->message : "?") << "\n";
            if (error)
                g_error_free(error);
            ok = false;
        }
        table["sprites"].push_back(Json{{"name", prefix + s->name},
                                        {"rect", Json::array({s->x, s->y, s->width, s->height})},
                                        {"border", s->border},
                                        {"pivot", Json::array({0.5, 0.5})},
                                        {"pixelsPerUnit", 100}});
    }
    cairo_destroy(cr);
    ExtrudeEdges(surface, page, padding / 2);
    png.clear();
    if (cairo_surface_write_to_png_stream(surface, &AppendPng, &png) != CAIRO_STATUS_SUCCESS) {
        err << "bundles: the atlas picture " << texture << " cannot be encoded\n";
        ok = false;
    }
    cairo_surface_destroy(surface);
    return ok;
}

// A scene with its included trees put in place. {"include": file, ...overrides} nodes are taken
// out of the tree, the rest is built inactive (no component wakes), each included file is built
// in its place (its references resolve against its own root), and the whole is written back out:
// every reference then reads relative to the scene's root.
bool BuildScene(Json scene, const fs::path& base, Json& out, std::ostream& err, const std::string& where) {
    struct Include {
        std::string parentPath;
        size_t index;
        Json tree;
    };
    std::vector<Include> includes;
    std::function<bool(Json&, const std::string&)> take = [&](Json& node, const std::string& path) {
        if (!node.contains("children") || !node["children"].is_array())
            return true;
        Json kept = Json::array();
        size_t index = 0;
        for (auto& c : node["children"]) {
            size_t at = index++;
            if (c.is_object() && c.contains("include")) {
                fs::path file = base / c["include"].get<std::string>();
                Json tree = Json::parse(ReadFile(file), nullptr, false);
                if (tree.is_discarded() || !tree.is_object()) {
                    err << "bundles: " << where << ": the included " << file.string() << " is not a JSON node tree\n";
                    return false;
                }
                for (auto& [k, v] : c.items())
                    if (k != "include")
                        tree[k] = v;
                includes.push_back({path, at, std::move(tree)});
                continue;
            }
            std::string childPath =
                path.empty() ? c.value("name", std::string("Node")) : path + "/" + c.value("name", std::string("Node"));
            if (!take(c, childPath))
                return false;
            kept.push_back(c);
        }
        node["children"] = kept;
        return true;
    };
    if (!take(scene, ""))
        return false;
    bool active = scene.value("active", true);
    scene["active"] = false;
    engine::Runtime rt;
    try {
        engine::Node* root = engine::Prefab::Instantiate(scene);
        for (auto& inc : includes) {
            engine::Node* parent = inc.parentPath.empty() ? root : root->Find(inc.parentPath);
            if (!parent) {
                err << "bundles: " << where << ": no node \"" << inc.parentPath << "\" to include into\n";
                return false;
            }
            engine::Node* n = engine::Prefab::Instantiate(inc.tree, parent);
            n->SetSiblingIndex(static_cast<int>(std::min(inc.index, parent->ChildCount() - 1)));
        }
        out = engine::Prefab::Serialize(*root);
    } catch (const std::exception& e) {
        err << "bundles: " << where << ": " << e.what() << "\n";
        return false;
    }
    if (active)
        out.erase("active");
    return true;
}

// Instantiates `tree` in a scratch runtime; false (reported) when anything fails to resolve.
bool Validate(const Json& tree, const std::string& what, std::ostream& err) {
    std::vector<std::string> problems;
    int id = engine::Log::AddListener([&](engine::LogChannel c, const std::string& line) {
        if (c == engine::LogChannel::Error && line.find("Prefab::Instantiate()") != std::string::npos)
            problems.push_back(line);
    });
    engine::Log::SetConsoleEnabled(false);
    bool ok = true;
    {
        engine::Runtime rt;
        try {
            engine::Prefab::Instantiate(tree);
        } catch (const std::exception& e) {
            problems.push_back(e.what());
        }
    }
    engine::Log::SetConsoleEnabled(true);
    engine::Log::RemoveListener(id);
    for (auto& p : problems) {
        err << "bundles: " << what << ": " << p << "\n";
        ok = false;
    }
    return ok;
}

bool WriteBundle(const fs::path& file, std::string bytes, std::ostream& err) {
    BundleFile::InvertPrefix(bytes);
    return pack::WriteIfChanged(file, bytes, err);
}

} // namespace

TRAYFALL_PACK_STEP(bundles, "build the ui, windows and materials bundles and the scene") {
    const fs::path art = ctx.contentDir / "art";
    bool ok = true;

    // ---- sprites ----
    Json manifest = Json::parse(ReadFile(art / "sprites.json"), nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) {
        ctx.err << "bundles: " << (art / "sprites.json").string() << " is not JSON\n";
        return 1;
    }
    int atlasSize = manifest.value("atlasSize", 2048), padding = manifest.value("padding", 4);
    const Json& listed = manifest.contains("sprites") ? manifest["sprites"] : Json::object();
    std::vector<SpriteSource> sources;
    for (auto& file : Files(art / "ui", ".svg")) {
        SpriteSource s;
        s.name = file.stem().string();
        s.file = file;
        std::string bytes = ReadFile(file);
        GError* error = nullptr;
        s.svg = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
        if (!s.svg) {
            ctx.err << "bundles: " << file.string() << ": not a readable SVG: " << (error ? error->message : "?")
                    << "\n";
            if (error)
                g_error_free(error);
            ok = false;
            continue;
        }
        double w = 0, h = 0;
        if (!rsvg_handle_get_intrinsic_size_in_pixels(s.svg, &w, &h) || w < 1 || h < 1 || w > atlasSize ||
            h > atlasSize) {
            ctx.err << "bundles: " << file.string() << ": needs a width and height in pixels up to " << atlasSize
                    << "\n";
            ok = false;
            continue;
        }
        s.width = static_cast<int>(std::ceil(w));
        s.height = static_cast<int>(std::ceil(h));
        if (listed.contains(s.name)) {
            const Json& l = listed[s.name];
            s.scene = l.value("scene", false);
            if (l.contains("border"))
                s.border = l["border"];
        }
        sources.push_back(std::move(s));
    }
    for (auto& item : listed.items()) {
        const std::string& name = item.key(); // clang 14 cannot capture a structured binding
        if (std::none_of(sources.begin(), sources.end(), [&](auto& s) { return s.name == name; })) {
            ctx.err << "bundles: art/sprites.json lists \"" << name << "\", which has no art/ui/" << name << ".svg\n";
            ok = false;
        }
    }

    AssetBundle::Builder ui("ui");
    {
        std::vector<SpriteSource*> all;
        for (auto& s : sources)
            all.push_back(&s);
        auto pages = Pack(all, atlasSize, padding);
        for (size_t i = 0; i < pages.size(); ++i) {
            std::string png, texture = "UI/atlas" + std::to_string(i) + ".png";
            Json table;
            ok &= RenderPage(pages[i], padding, "UI/", texture, png, table, ctx.err);
            ui.Add(BundleEntryKind::Picture, texture, png);
            ui.Add(BundleEntryKind::SpriteTable, "UI/atlas" + std::to_string(i), table.dump());
        }
        // The scene's subset as the packed atlas "UI" (found as "UI/<name>" too).
        std::vector<SpriteSource*> scene;
        for (auto& s : sources)
            if (s.scene)
                scene.push_back(&s);
        auto scenePages = Pack(scene, atlasSize, padding);
        if (scenePages.size() > 1) {
            ctx.err << "bundles: the scene's sprites do not fit one " << atlasSize << " atlas\n";
            ok = false;
        } else if (!scene.empty()) {
            std::string png;
            Json table;
            ok &= RenderPage(scenePages[0], padding, "", "UI.png", png, table, ctx.err);
            ok &= pack::WriteIfChanged(ctx.ResourcesDir() / "UI.png", png, ctx.err);
            ok &= pack::WriteIfChanged(ctx.ResourcesDir() / "UI.atlas", table.dump(1) + "\n", ctx.err);
        }
        ctx.out << "bundles: " << sources.size() << " sprites on " << pages.size() << " atlas page(s), " << scene.size()
                << " in the scene's atlas\n";
    }
    for (auto& s : sources)
        if (s.svg)
            g_object_unref(s.svg);

    // ---- windows: prefabs, clips, controllers ----
    AssetBundle::Builder windows("windows");
    std::vector<std::pair<std::string, Json>> windowPrefabs;
    std::map<std::string, std::string> anims; // resource name -> JSON text
    const fs::path winDir = ctx.contentDir / "windows";
    for (const char* ext : {".anim", ".controller"})
        for (auto& file : Files(winDir / "Anim", ext)) {
            std::string text = ReadFile(file);
            Json j = Json::parse(text, nullptr, false);
            std::string error;
            bool valid = !j.is_discarded();
            if (valid && std::string(ext) == ".anim")
                valid = static_cast<bool>(engine::AnimationClip::FromJson(j, &error));
            if (!valid) {
                ctx.err << "bundles: " << file.string() << ": " << (error.empty() ? "not JSON" : error) << "\n";
                ok = false;
                continue;
            }
            std::string name = "Anim/" + file.stem().string();
            windows.Add(std::string(ext) == ".anim" ? BundleEntryKind::Clip : BundleEntryKind::Controller, name,
                        j.dump());
            anims[name + ext] = j.dump(1) + "\n";
        }
    for (auto& file : Files(winDir, ".prefab")) {
        Json j = Json::parse(ReadFile(file), nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            ctx.err << "bundles: " << file.string() << ": not a JSON node tree\n";
            ok = false;
            continue;
        }
        windows.Add(BundleEntryKind::Prefab, file.stem().string(), j.dump());
        windowPrefabs.emplace_back(file.string(), j);
    }
    for (auto& [name, text] : anims)
        ok &= pack::WriteIfChanged(ctx.ResourcesDir() / name, text, ctx.err);

    // ---- materials ----
    AssetBundle::Builder materials("materials");
    for (auto& file : Files(ctx.contentDir / "materials", ".mat")) {
        Json j = Json::parse(ReadFile(file), nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("shader") || !j["shader"].is_string()) {
            ctx.err << "bundles: " << file.string() << ": a material needs a \"shader\"\n";
            ok = false;
            continue;
        }
        materials.Add(BundleEntryKind::Material, "Materials/" + file.stem().string(), j.dump());
    }

    // ---- open what was built and prove the prefabs and scenes against it ----
    std::string error;
    std::string uiBytes = ui.Build(), windowBytes = windows.Build(), materialBytes = materials.Build();
    auto uiBundle = AssetBundle::LoadFromMemory(uiBytes, &error);
    auto windowBundle = AssetBundle::LoadFromMemory(windowBytes, &error);
    auto materialBundle = AssetBundle::LoadFromMemory(materialBytes, &error);
    if (!uiBundle || !windowBundle || !materialBundle) {
        ctx.err << "bundles: a bundle just built does not open: " << error << "\n";
        return 1;
    }
    engine::Resources::SetRoot(ctx.ResourcesDir());
    engine::Resources::Refresh();
    for (auto& [file, tree] : windowPrefabs)
        ok &= Validate(tree, file, ctx.err);

    const fs::path sceneDir = ctx.contentDir / "scenes";
    std::vector<std::pair<fs::path, Json>> scenes;
    for (auto& file : Files(sceneDir, ".scene")) {
        Json j = Json::parse(ReadFile(file), nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            ctx.err << "bundles: " << file.string() << ": not a JSON node tree\n";
            ok = false;
            continue;
        }
        scenes.emplace_back(file, j);
    }
    // The scene shows its windows before the bundles open: prove it with only the packed resources.
    uiBundle->Unload();
    windowBundle->Unload();
    materialBundle->Unload();
    for (auto& [file, source] : scenes) {
        Json tree;
        if (!BuildScene(source, sceneDir, tree, ctx.err, file.string())) {
            ok = false;
            continue;
        }
        ok &= Validate(tree, file.string(), ctx.err);
        ok &= pack::WriteIfChanged(ctx.ResourcesDir() / "Scenes" / (file.stem().string() + ".prefab"),
                                   tree.dump(1) + "\n", ctx.err);
    }
    if (!ok)
        return 1;

    ok &= WriteBundle(ctx.StreamingDir() / "ui", uiBytes, ctx.err);
    ok &= WriteBundle(ctx.StreamingDir() / "windows", windowBytes, ctx.err);
    ok &= WriteBundle(ctx.StreamingDir() / "materials", materialBytes, ctx.err);
    ctx.out << "bundles: ui " << uiBytes.size() << " bytes, windows " << windows.Count() << " entries, materials "
            << materials.Count() << " entries, " << scenes.size() << " scene(s)\n";
    return ok ? 0 : 1;
}
