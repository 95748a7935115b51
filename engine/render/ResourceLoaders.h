// Teaches Resources to load the renderer's assets by name: textures and sprites (.png, .jpg),
// models (.glb, .gltf), fonts (.ttf, .otf, .ttc) and materials (.mat: JSON
// {"shader": "Standard", "colors": {"_Color": [r, g, b, a]}, "floats": {"_OutlineFactor": 0},
//  "vectors": {"_Center": [x, y, z, w]}, "textures": {"_MainTex": "resource name"}}).
// Files are read once and shared. Registration happens by itself when the program starts; calling
// it again is harmless.
#pragma once

#include "engine/render/Material.h"

#include <memory>
#include <string>

namespace engine {

void RegisterRenderLoaders();
// A material from its JSON text; null with `error` set when the text is not one.
std::shared_ptr<Material> ParseMaterial(const std::string& json, std::string* error = nullptr);

} // namespace engine
