/*
 * Packs named assets into one byte string and serves them from it again. Builder writes a header,
 * a table of entries, the entries' bytes and a closing checksum; LoadFromMemory checks all of that
 * before the bundle joins the two lists of open bundles. The asset lookup asks the bundles in that
 * list through LoadAsset, which decodes an entry on first request and keeps the result. Decoding
 * can lead back into loading: a sprite table loads its picture from the same bundle, and a
 * material finds its textures through the general lookup. Unload takes the bundle off the lists,
 * and the destructor does the same if nobody called it.
 */
#include "engine/ui/AssetBundle.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AssetRef.h"
#include "engine/anim/SpriteAtlas.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/io/PrefabAsset.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace engine {

namespace {

// Plain pointers in order of opening. Unload, which the destructor also calls, removes the entry
// before the bundle is gone.
std::vector<AssetBundle*>& Loaded() {
    static std::vector<AssetBundle*> list;
    return list;
}
// The same bundles as weak pointers, from which GetAllLoadedAssetBundles can hand out shared
// ownership without the list keeping a bundle open.
std::vector<std::weak_ptr<AssetBundle>>& LoadedWeak() {
    static std::vector<std::weak_ptr<AssetBundle>> list;
    return list;
}

// Asked before the packed resources: every open bundle, newest last.
const int bundleSource =
    AssetLookup::AddSource([](std::string_view name, std::type_index type) -> std::shared_ptr<Asset> {
        // A copy, so the loop's iterators hold if a load changes the list. The first bundle that
        // yields an asset wins: for a name found in two, that is the one opened earlier.
        auto list = Loaded();
        for (AssetBundle* b : list)
            if (auto a = b->LoadAsset(name, type))
                return a;
        return nullptr;
    });

// Reads little-endian fields from the bytes before the trailing checksum; a read past `end`
// fails (and keeps failing) instead of reaching into the checksum or beyond the buffer.
struct Reader {
    // A reference, so the string must stay in place until reading is done.
    const std::string& s;
    size_t end;
    size_t pos = 0;
    bool ok = true;
    // Subtracts instead of adding, because pos + n could wrap around for a huge `n` from the file.
    // Testing pos <= end first keeps the difference from wrapping.
    bool Has(size_t n) const { return ok && pos <= end && n <= end - pos; }
    template <class T> T Read() {
        if (!Has(sizeof(T))) {
            ok = false;
            return T{};
        }
        // Built byte by byte, so the host's byte order does not matter: bytes 02 01 read as
        // uint16_t give 258. The cast to unsigned char stops a byte of 0x80 or more from spreading
        // its sign into the higher bits.
        uint64_t acc = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            acc |= static_cast<uint64_t>(static_cast<unsigned char>(s[pos + i])) << (8 * i);
        pos += sizeof(T);
        return static_cast<T>(acc);
    }
    std::string Bytes(size_t n) {
        if (!Has(n)) {
            ok = false;
            return {};
        }
        std::string out = s.substr(pos, n);
        pos += n;
        return out;
    }
};

// The counterpart of Reader::Read, lowest byte first: 258 as uint16_t becomes 02 01.
template <class T> void Put(std::string& out, T v) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
}

// Used for log messages only.
const char* KindName(BundleEntryKind k) {
    switch (k) {
    case BundleEntryKind::Picture:
        return "picture";
    case BundleEntryKind::SpriteTable:
        return "sprite table";
    case BundleEntryKind::Prefab:
        return "prefab";
    case BundleEntryKind::Clip:
        return "clip";
    case BundleEntryKind::Controller:
        return "controller";
    case BundleEntryKind::Material:
        return "material";
    case BundleEntryKind::Text:
        return "text";
    }
    return "?";
}

} // namespace

// Table-driven CRC-32. The inversions at start and end cancel between calls, so passing the result
// for one block as `crc` for the next gives the checksum of both joined. With size 0 `crc` comes
// back unchanged.
uint32_t AssetBundle::Crc32(const void* data, size_t size, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            // Each table entry is one byte value pushed through eight single-bit steps, which lets
            // the loop below take a byte at a time.
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// ---- writing -------------------------------------------------------------------------------

void AssetBundle::Builder::Add(BundleEntryKind kind, std::string name, std::string bytes) {
    // Nothing is checked here. LoadFromMemory refuses a bundle with a repeated name, LoadAsset
    // looks names up in the form Resources::NormalizeName gives, and Build writes the name's
    // length in two bytes, so it has to stay below 65536.
    entries_.push_back({kind, std::move(name), std::move(bytes)});
}

// Field order and widths must match what LoadFromMemory reads; a change to either needs the other
// changed and a new Version.
std::string AssetBundle::Builder::Build() const {
    std::string out = "TFAB";
    Put<uint32_t>(out, Version);
    Put<uint16_t>(out, static_cast<uint16_t>(name_.size()));
    out += name_;
    Put<uint32_t>(out, static_cast<uint32_t>(entries_.size()));
    // Offsets count from the first data byte, not from the start of the bundle, so they are known
    // before the table's size is. Entries of 10 and 5 bytes get offsets 0 and 10.
    uint64_t offset = 0;
    for (auto& e : entries_) {
        Put<uint8_t>(out, static_cast<uint8_t>(e.kind));
        Put<uint16_t>(out, static_cast<uint16_t>(e.name.size()));
        out += e.name;
        Put<uint64_t>(out, offset);
        Put<uint64_t>(out, e.bytes.size());
        Put<uint32_t>(out, Crc32(e.bytes.data(), e.bytes.size()));
        offset += e.bytes.size();
    }
    // Same order as the table, which the offsets rely on.
    for (auto& e : entries_)
        out += e.bytes;
    // Comes last because it covers everything written so far, header and table included.
    Put<uint32_t>(out, Crc32(out.data(), out.size()));
    return out;
}

// ---- reading -------------------------------------------------------------------------------

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes, std::string* error) {
    // Returning early is enough to clean up: until loaded_ is set the bundle is on no list, and
    // its destructor's Unload does nothing.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "AssetBundle::LoadFromMemory(): " + why;
        return std::shared_ptr<AssetBundle>();
    };
    // The smallest bundle has 18 bytes: mark, version, name length, entry count and checksum. This
    // also keeps the size - 4 below from wrapping.
    if (bytes.size() < 4 + 4 + 2 + 4 + 4 || bytes.compare(0, 4, "TFAB") != 0)
        return fail("not an asset bundle");
    // Read by hand, since the Reader stops short of the checksum.
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[bytes.size() - 4 + static_cast<size_t>(i)]))
                  << (8 * i);
    if (Crc32(bytes.data(), bytes.size() - 4) != stored)
        return fail("the bundle is damaged (checksum mismatch)");
    // Everything but the checksum: the table and the data must both lie within these bytes.
    const size_t body = bytes.size() - 4;
    Reader r{bytes, body, 4};
    uint32_t version = r.Read<uint32_t>();
    if (version != Version)
        return fail("unsupported bundle version " + std::to_string(version));
    std::shared_ptr<AssetBundle> b(new AssetBundle());
    uint16_t nameLen = r.Read<uint16_t>();
    b->name_ = r.Bytes(nameLen);
    uint32_t count = r.Read<uint32_t>();
    // Each entry takes at least 23 bytes of table: a count the bytes cannot hold is refused
    // before anything is reserved for it.
    constexpr size_t MinEntrySize = 1 + 2 + 8 + 8 + 4;
    // Dividing avoids the overflow that count * MinEntrySize could have. With 46 bytes left, at
    // most 2 entries are accepted.
    if (!r.ok || count > (body - r.pos) / MinEntrySize)
        return fail("the bundle's table is cut short");
    // The checksums are needed only while loading, so they travel beside the entries and are not
    // kept.
    std::vector<std::pair<Entry, uint32_t>> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count && r.ok; ++i) {
        Entry e;
        e.kind = static_cast<BundleEntryKind>(r.Read<uint8_t>());
        uint16_t len = r.Read<uint16_t>();
        e.name = r.Bytes(len);
        e.offset = r.Read<uint64_t>();
        e.size = r.Read<uint64_t>();
        uint32_t crc = r.Read<uint32_t>();
        entries.emplace_back(std::move(e), crc);
    }
    if (!r.ok)
        return fail("the bundle's table is cut short");
    // The data begins right where the table ended; all entry offsets count from here.
    b->dataStart_ = r.pos;
    const size_t dataSize = body - b->dataStart_;
    // The Reader refers to `bytes`, so the move has to wait until the table has been read.
    b->data_ = std::move(bytes);
    for (auto& [e, crc] : entries) {
        // Must come before the checksum below, which would otherwise read outside the buffer. The
        // form size > dataSize - offset cannot overflow, unlike offset + size.
        if (e.offset > dataSize || e.size > dataSize - e.offset)
            return fail("entry \"" + e.name + "\" lies outside the bundle");
        if (Crc32(b->data_.data() + b->dataStart_ + e.offset, e.size) != crc)
            return fail("entry \"" + e.name + "\" is damaged");
        // A kind with a value above 7 needs this limit raised, besides its cases in KindName and
        // Decode.
        if (static_cast<uint8_t>(e.kind) < 1 || static_cast<uint8_t>(e.kind) > 7)
            return fail("entry \"" + e.name + "\" has an unknown kind");
        if (b->entries_.count(e.name))
            return fail("entry \"" + e.name + "\" appears twice");
        b->entries_[e.name] = e;
    }
    // Index the sprites of the sprite tables so they are found by their own names.
    for (auto& [name, e] : b->entries_) {
        if (e.kind != BundleEntryKind::SpriteTable)
            continue;
        // The `false` turns exceptions off; broken text gives a discarded value instead. Sprites
        // without a string name are passed over, and if two tables hold the same sprite name, the
        // table visited last gets it.
        Json table = Json::parse(b->Bytes(e), nullptr, false);
        if (table.is_discarded() || !table.contains("sprites") || !table["sprites"].is_array())
            return fail("sprite table \"" + name + "\" is not a sprite table");
        for (auto& s : table["sprites"])
            if (s.is_object() && s.contains("name") && s["name"].is_string())
                b->spriteToTable_[s["name"].get<std::string>()] = name;
    }
    // Published only after all checks have passed, so the lookup does not see a half-read bundle.
    b->loaded_ = true;
    Loaded().push_back(b.get());
    LoadedWeak().push_back(b);
    return b;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<std::shared_ptr<AssetBundle>> out;
    for (auto& w : LoadedWeak())
        if (auto b = w.lock(); b && b->loaded_)
            out.push_back(b);
    return out;
}

AssetBundle::~AssetBundle() {
    // False is enough here: the cache goes away with the bundle, while assets held elsewhere live
    // on.
    Unload(false);
}

// Closes the bundle: LoadAsset gives nothing afterwards. A second call does nothing, whatever its
// argument.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!loaded_)
        return;
    loaded_ = false;
    auto& list = Loaded();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    auto& weak = LoadedWeak();
    weak.erase(std::remove_if(weak.begin(), weak.end(),
                              [this](const std::weak_ptr<AssetBundle>& w) {
                                  // When called from the destructor the weak pointer has already
                                  // expired, so `!b` is what removes this bundle; in a direct call
                                  // the pointer comparison does.
                                  auto b = w.lock();
                                  return !b || b.get() == this;
                              }),
               weak.end());
    // Drops only the bundle's own references. An asset somebody else still holds stays alive.
    if (unloadAllLoadedObjects)
        decoded_.clear();
}

// Compares the name as given, whereas LoadAsset normalizes it first, so pass it in normalized
// form. Keeps answering after Unload.
bool AssetBundle::Contains(std::string_view n) const {
    return entries_.find(n) != entries_.end() || spriteToTable_.find(n) != spriteToTable_.end();
}

// Entries first, then the sprites inside tables; a name used for both is listed twice.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    for (auto& [n, e] : entries_)
        out.push_back(n);
    for (auto& [n, t] : spriteToTable_)
        out.push_back(n);
    return out;
}

// A view into data_, valid only as long as the bundle. LoadFromMemory has checked the range.
std::string_view AssetBundle::Bytes(const Entry& e) const {
    return std::string_view(data_).substr(dataStart_ + e.offset, e.size);
}

// Goes through LoadAsset and its cache, so all sprites of one table share one atlas and texture.
std::shared_ptr<SpriteAtlas> AssetBundle::Atlas(const std::string& tableEntry) {
    auto it = entries_.find(tableEntry);
    if (it == entries_.end())
        return nullptr;
    return std::dynamic_pointer_cast<SpriteAtlas>(LoadAsset(tableEntry, typeid(SpriteAtlas)));
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view n, std::type_index type) {
    if (!loaded_)
        return nullptr;
    std::string name = Resources::NormalizeName(n);
    // Sprites are not entries themselves: their name leads to a table, whose atlas then holds
    // them.
    if (type == std::type_index(typeid(Sprite))) {
        auto st = spriteToTable_.find(name);
        if (st == spriteToTable_.end())
            return nullptr;
        auto atlas = Atlas(st->second);
        return atlas ? atlas->GetSprite(name) : nullptr;
    }
    auto it = entries_.find(name);
    if (it == entries_.end())
        return nullptr;
    auto d = decoded_.find(name);
    std::shared_ptr<Asset> asset;
    if (d != decoded_.end()) {
        asset = d->second;
    } else {
        // A failed decode is not remembered, so the next request tries again and logs again.
        asset = Decode(it->second);
        if (!asset)
            return nullptr;
        asset->SetName(name);
        // Kept before the type is compared, so a request for the wrong type still saves the next
        // one the decoding.
        decoded_[name] = asset;
    }
    // Asked for a type the entry does not hold: none (a picture still serves as a texture).
    if (std::type_index(typeid(*asset)) == type)
        return asset;
    // The comparison above wants the exact class, not a base of it. Asset is the one base
    // accepted, for callers who take whatever the name holds.
    if (type == std::type_index(typeid(Asset)))
        return asset;
    return nullptr;
}

// Turns an entry's bytes into a new asset, or logs the reason and returns null. Pictures and texts
// are handled first because the other kinds are all stored as JSON. Caching and naming are left to
// LoadAsset.
std::shared_ptr<Asset> AssetBundle::Decode(const Entry& e) {
    std::string_view bytes = Bytes(e);
    std::string where = "AssetBundle::Decode(): bundle \"" + name_ + "\": " + KindName(e.kind) + " \"" + e.name + "\"";
    std::string error;
    switch (e.kind) {
    case BundleEntryKind::Picture: {
        auto t = Texture::LoadMemory(bytes.data(), bytes.size(), &error);
        if (!t)
            Log::Error(where + " cannot be read: " + error);
        return t;
    }
    case BundleEntryKind::Text:
        // Copies the bytes, so the text does not depend on the bundle staying alive.
        return std::make_shared<TextAsset>(std::string(bytes));
    default:
        break;
    }
    Json j = Json::parse(bytes, nullptr, false);
    if (j.is_discarded()) {
        Log::Error(where + " is not JSON");
        return nullptr;
    }
    switch (e.kind) {
    case BundleEntryKind::SpriteTable: {
        std::string picture = j.is_object() && j.contains("texture") && j["texture"].is_string()
                                  ? j["texture"].get<std::string>()
                                  : std::string();
        auto pe = entries_.find(picture);
        // Insisting on a picture also stops a table that names itself or another table from
        // loading in circles.
        if (pe == entries_.end() || pe->second.kind != BundleEntryKind::Picture) {
            Log::Error(where + " names the missing picture \"" + picture + "\"");
            return nullptr;
        }
        // Loaded through the cache, so tables that name the same picture, and direct requests for
        // it, share one texture.
        auto texture = std::dynamic_pointer_cast<Texture>(LoadAsset(picture, typeid(Texture)));
        if (!texture)
            return nullptr;
        auto atlas = std::make_shared<SpriteAtlas>();
        if (!atlas->Build(j, texture, &error)) {
            Log::Error(where + ": " + error);
            return nullptr;
        }
        return atlas;
    }
    case BundleEntryKind::Prefab:
        // Only the top level is checked here.
        if (!j.is_object()) {
            Log::Error(where + " is not a node tree");
            return nullptr;
        }
        return std::make_shared<PrefabAsset>(std::move(j));
    case BundleEntryKind::Clip: {
        auto c = AnimationClip::FromJson(j, &error);
        if (!c)
            Log::Error(where + ": " + error);
        return c;
    }
    case BundleEntryKind::Controller: {
        auto c = AnimatorController::FromJson(j, &error);
        if (!c)
            Log::Error(where + ": " + error);
        return c;
    }
    case BundleEntryKind::Material: {
        if (!j.is_object() || !j.contains("shader") || !j["shader"].is_string()) {
            Log::Error(where + " needs a \"shader\"");
            return nullptr;
        }
        auto m = std::make_shared<Material>(j["shader"].get<std::string>());
        // Succeeds only for an array of exactly `n` numbers. On failure `f` may be partly filled,
        // so callers use it only after true.
        auto numbers = [](const Json& a, float* f, size_t n) {
            if (!a.is_array() || a.size() != n)
                return false;
            for (size_t i = 0; i < n; ++i) {
                if (!a[i].is_number())
                    return false;
                f[i] = a[i].get<float>();
            }
            return true;
        };
        // The groups are optional, and a value of the wrong type is skipped without failing the
        // material.
        if (j.contains("floats"))
            for (auto& [k, v] : j["floats"].items())
                if (v.is_number())
                    m->SetFloat(k, v.get<float>());
        if (j.contains("colors"))
            for (auto& [k, v] : j["colors"].items()) {
                float f[4];
                if (numbers(v, f, 4))
                    m->SetColor(k, Color{f[0], f[1], f[2], f[3]});
            }
        if (j.contains("vectors"))
            for (auto& [k, v] : j["vectors"].items()) {
                float f[4];
                if (numbers(v, f, 4))
                    m->SetVector(k, Vector4{f[0], f[1], f[2], f[3]});
            }
        // Textures are looked up by name across all sources, so they may come from another bundle.
        // That happens now, at decoding, so such a bundle has to be open before the material is
        // first loaded.
        if (j.contains("textures"))
            for (auto& [k, v] : j["textures"].items())
                if (v.is_string())
                    m->SetTexture(k, AssetLookup::Find<Texture>(v.get<std::string>()));
        return m;
    }
    default:
        return nullptr;
    }
}

} // namespace engine
