/*
 * Finds assets by name and builds sprite atlases. AssetLookup::Find asks the registered sources
 * first, then looks for a sprite inside a packed atlas, and last turns to Resources. The atlas
 * step goes through the loader registered here, which reads a JSON table and its picture and hands
 * both to SpriteAtlas::Build. Sources and loaded atlases live in one process-wide list.
 */
#include "engine/anim/AssetRef.h"

#include "engine/anim/SpriteAtlas.h"

#include <fstream>
#include <map>
#include <vector>

namespace engine {

namespace {
// Ids count up from 1 and are not reused, so an old id cannot remove a newer source. Atlases put
// in the map stay loaded, since nothing here takes them out.
struct SourceList {
    std::vector<std::pair<int, AssetLookup::Source>> sources;
    int nextId = 1;
    std::map<std::string, std::shared_ptr<SpriteAtlas>, std::less<>> atlases; // packed atlases read once
};
SourceList& Sources() {
    static SourceList s;
    return s;
}

const bool atlasLoader = [] {
    Resources::RegisterLoader(typeid(SpriteAtlas), {".atlas"}, [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        // Parsing with exceptions off gives a discarded value for bad JSON, which is logged below
        // with the file's name.
        Json table = Json::parse(in, nullptr, false);
        if (table.is_discarded() || !table.is_object()) {
            Log::Error("SpriteAtlas::Load(): " + file.string() + " is not a JSON sprite table");
            return std::shared_ptr<Asset>();
        }
        // Without a "texture" entry the picture shares the table's name: "ui.atlas" uses "ui.png"
        // from the same folder.
        std::string picture = table.value("texture", file.stem().string() + ".png");
        std::string error;
        auto texture = Texture::LoadFile(file.parent_path() / picture, &error);
        if (!texture) {
            Log::Error("SpriteAtlas::Load(): " + file.string() + ": its picture " + picture +
                       " cannot be read: " + error);
            return std::shared_ptr<Asset>();
        }
        auto atlas = std::make_shared<SpriteAtlas>();
        if (!atlas->Build(table, texture, &error)) {
            Log::Error("SpriteAtlas::Load(): " + file.string() + ": " + error);
            return std::shared_ptr<Asset>();
        }
        return std::shared_ptr<Asset>(atlas);
    });
    return true;
}();
} // namespace

int AssetLookup::AddSource(Source source) {
    auto& s = Sources();
    int id = s.nextId++;
    s.sources.emplace_back(id, std::move(source));
    return id;
}

// An unknown id is ignored. The loop must end at the erase, which invalidates its iterator.
void AssetLookup::RemoveSource(int id) {
    auto& v = Sources().sources;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->first == id) {
            v.erase(it);
            return;
        }
}

std::shared_ptr<Asset> AssetLookup::Find(std::string_view name, std::type_index type) {
    auto& s = Sources();
    auto sources = s.sources; // a source may add or remove sources
    for (auto& [id, source] : sources)
        if (auto a = source(name, type))
            return a;
    // "UI/Icons/coin" is split at the last slash into atlas "UI/Icons" and sprite "coin". If there
    // is no such atlas or sprite, the search goes on to Resources with the full name.
    if (type == std::type_index(typeid(Sprite))) {
        std::string n = Resources::NormalizeName(name);
        size_t slash = n.rfind('/');
        if (slash != std::string::npos) {
            std::string atlasName = n.substr(0, slash);
            auto it = s.atlases.find(atlasName);
            std::shared_ptr<SpriteAtlas> atlas;
            if (it != s.atlases.end()) {
                atlas = it->second;
            } else if (Resources::Resolve(atlasName, typeid(SpriteAtlas))) {
                atlas = Resources::Load<SpriteAtlas>(atlasName);
                // Build names sprites by their bare name, so they are renamed here once, before
                // caching. The atlas's own keys stay bare, which is why GetSprite still takes
                // "coin". A failed load is not cached and is tried again on the next call.
                if (atlas) {
                    // Sprites carry the name they are found by, so saved prefabs name them again.
                    for (auto& sn : atlas->SpriteNames())
                        atlas->GetSprite(sn)->SetName(atlasName + "/" + sn);
                    s.atlases[atlasName] = atlas;
                }
            }
            if (atlas)
                if (auto sprite = atlas->GetSprite(n.substr(slash + 1)))
                    return sprite;
        }
    }
    // Resolving first lets a name that matches nothing return null without attempting a load.
    if (!Resources::Resolve(name, type))
        return nullptr;
    return Resources::LoadAs(name, type);
}

// ---- SpriteAtlas -----------------------------------------------------------------------------

bool SpriteAtlas::Build(const Json& table, std::shared_ptr<Texture> texture, std::string* error) {
    // Failing inside the sprite loop leaves the sprites read so far in place, so a caller must
    // drop the atlas on false, as the loader does. `error` may be null.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!texture)
        return fail("no texture");
    if (!table.contains("sprites") || !table["sprites"].is_array())
        return fail("no \"sprites\" list");
    texture_ = texture;
    sprites_.clear();
    auto floats = [](const Json& j, size_t n, float* out) { return ReadJsonFloats(j, out, n); };
    for (auto& s : table["sprites"]) {
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
            return fail("a sprite without a name");
        std::string name = s["name"].get<std::string>();
        // Defaults for optional entries: no border and a pivot in the middle. The rect has none
        // and must be given.
        float r[4], b[4] = {0, 0, 0, 0}, p[2] = {0.5f, 0.5f};
        if (!s.contains("rect") || !floats(s["rect"], 4, r))
            return fail("sprite \"" + name + "\" has no rect of 4 numbers");
        if (s.contains("border") && !floats(s["border"], 4, b))
            return fail("sprite \"" + name + "\" has a bad border");
        if (s.contains("pivot") && !floats(s["pivot"], 2, p))
            return fail("sprite \"" + name + "\" has a bad pivot");
        // A rect may touch the texture's edge: on a width of 64, x 48 with width 16 passes and
        // width 17 fails. Empty rects are refused too.
        if (r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0 || r[0] + r[2] > texture->Width() ||
            r[1] + r[3] > texture->Height())
            return fail("sprite \"" + name + "\" lies outside its texture");
        float ppu = s.value("pixelsPerUnit", 100.0f);
        auto sprite =
            Sprite::Create(texture, Rect{r[0], r[1], r[2], r[3]}, {p[0], p[1]}, ppu, {b[0], b[1], b[2], b[3]});
        sprite->SetName(name);
        // When a name occurs twice, the later sprite replaces the earlier one.
        sprites_[name] = sprite;
    }
    return true;
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
    auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : it->second;
}

std::vector<std::string> SpriteAtlas::SpriteNames() const {
    std::vector<std::string> out;
    for (auto& [n, s] : sprites_)
        out.push_back(n);
    return out;
}

} // namespace engine
