// trayfall-pack sceneparts: the pieces of the game scene that are not UI, from content/scenes/:
//   models.json   {"Bag": {"parts": [...]}, ...}: models of primitives written as the item models are
//                 (content/models/README.md), kept at their authored size; written as
//                 Resources/Models/Scene/<Name>.glb
//   art/*.svg     pictures drawn in the 3D scene (background, burst frames, the tutorial hand),
//                 rasterised at their own size to Resources/Scene/<name>.png (100 pixels per unit)
//   anim/*.anim, anim/*.controller
//                 the scene's clips and animation controllers (the bag's shake), written as
//                 Resources/Scene/Anim/<name>; controllers name clips as "Scene/Anim/<name>"
// The bundles step proves the scene against these, so it runs after this one.
#include "tools/pack/ModelParts.h"
#include "tools/pack/PackStep.h"

#include "engine/anim/AnimationClip.h"
#include "engine/io/Resources.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> Files(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        for (auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file() && e.path().extension() == ext)
                out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The SVG drawn at its intrinsic size, as PNG bytes; empty (and `error`) when it cannot be.
std::string Rasterise(const std::string& svgText, std::string& error) {
    GError* gerror = nullptr;
    RsvgHandle* svg =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svgText.data()), svgText.size(), &gerror);
    if (!svg) {
        error = std::string("not a readable SVG: ") + (gerror ? gerror->message : "?");
        if (gerror)
            g_error_free(gerror);
        return {};
    }
    double w = 0, h = 0;
    std::string png;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(svg, &w, &h) || w < 1 || h < 1 || w > 4096 || h > 4096) {
        error = "needs a width and height in pixels up to 4096";
    } else {
        int width = static_cast<int>(std::ceil(w)), height = static_cast<int>(std::ceil(h));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
        if (!rsvg_handle_render_document(svg, cr, &viewport, &gerror)) {
            error = std::string("cannot be drawn: ") + (gerror ? gerror->message : "?");
            if (gerror)
                g_error_free(gerror);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        if (error.empty() && cairo_surface_write_to_png_stream(surface, &AppendPng, &png) != CAIRO_STATUS_SUCCESS)
            error = "cannot be encoded as PNG";
        cairo_surface_destroy(surface);
    }
    g_object_unref(svg);
    return error.empty() ? png : std::string();
}

} // namespace

TRAYFALL_PACK_STEP(sceneparts, "build the scene's models, pictures and animations from content/scenes") {
    const fs::path dir = ctx.contentDir / "scenes";
    std::vector<std::string> problems;
    std::vector<std::pair<fs::path, std::string>> outputs; // written only when everything is sound

    // ---- models ----
    int models = 0;
    const fs::path modelFile = dir / "models.json";
    Json doc = Json::parse(ReadFile(modelFile), nullptr, false, true);
    if (doc.is_discarded() || !doc.is_object()) {
        problems.push_back(modelFile.string() + ": not a JSON object of models");
    } else {
        for (auto& [name, description] : doc.items()) {
            std::string where = "scenes/models.json: " + name;
            try {
                if (!description.is_object() || !description.contains("parts"))
                    throw std::runtime_error(where + " needs a \"parts\" list");
                for (auto& [key, value] : description.items())
                    if (key != "parts")
                        throw std::runtime_error(where + " has an unknown key \"" + key + "\"");
                outputs.emplace_back(ctx.ResourcesDir() / "Models" / "Scene" / (name + ".glb"),
                                     pack::BuildPartsGlb(name, description["parts"], where));
                ++models;
            } catch (const std::exception& e) {
                problems.push_back(e.what());
            }
        }
    }

    // ---- pictures ----
    auto pictures = Files(dir / "art", ".svg");
    for (auto& file : pictures) {
        std::string error;
        std::string png = Rasterise(ReadFile(file), error);
        if (png.empty())
            problems.push_back(file.string() + ": " + error);
        else
            outputs.emplace_back(ctx.ResourcesDir() / "Scene" / (file.stem().string() + ".png"), png);
    }

    // ---- clips, then the controllers that name them ----
    auto clips = Files(dir / "anim", ".anim");
    auto controllers = Files(dir / "anim", ".controller");
    std::vector<std::pair<fs::path, Json>> controllerJson;
    for (auto& file : clips) {
        Json j = Json::parse(ReadFile(file), nullptr, false);
        std::string error;
        if (j.is_discarded() || !engine::AnimationClip::FromJson(j, &error))
            problems.push_back(file.string() + ": " + (error.empty() ? "not JSON" : error));
        else
            outputs.emplace_back(ctx.ResourcesDir() / "Scene" / "Anim" / file.filename(), j.dump(1) + "\n");
    }
    for (auto& file : controllers) {
        Json j = Json::parse(ReadFile(file), nullptr, false);
        if (j.is_discarded())
            problems.push_back(file.string() + ": not JSON");
        else
            controllerJson.emplace_back(file, j);
    }

    if (problems.empty()) {
        for (auto& [file, bytes] : outputs)
            if (!pack::WriteIfChanged(file, bytes, ctx.err))
                return 1;
        // Controllers find their clips among the packed resources just written.
        engine::Resources::SetRoot(ctx.ResourcesDir());
        engine::Resources::Refresh();
        for (auto& [file, j] : controllerJson) {
            std::string error;
            if (!engine::AnimatorController::FromJson(j, &error))
                problems.push_back(file.string() + ": " + error);
            else if (!pack::WriteIfChanged(ctx.ResourcesDir() / "Scene" / "Anim" / file.filename(), j.dump(1) + "\n",
                                           ctx.err))
                return 1;
        }
    }
    if (!problems.empty()) {
        for (auto& p : problems)
            ctx.err << "sceneparts: " << p << "\n";
        return 1;
    }
    ctx.out << "sceneparts: " << models << " models, " << pictures.size() << " pictures, " << clips.size() << " clips, "
            << controllers.size() << " controllers\n";
    return 0;
}
