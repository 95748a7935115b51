// The asset bundle reader. The input is a bundle file; its checksums (each entry's and the
// file's) are set right before it is read, so that mutations reach the table and the entries
// instead of stopping at the first checksum.
//
// Promises checked: a bundle opens or is refused with a reason; an open bundle's every asset can
// be asked for as every type without harm, and closing it forgets its names.
#include "tests/fuzz/FuzzSupport.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/SpriteAtlas.h"
#include "engine/io/PrefabAsset.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/AssetBundle.h"

#include <typeindex>

namespace {

using engine::AssetBundle;

uint64_t Get(const std::string& s, size_t pos, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(s[pos + i])) << (8 * i);
    return v;
}
void Put32(std::string& s, size_t pos, uint32_t v) {
    for (size_t i = 0; i < 4; ++i)
        s[pos + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Walks the table as the format describes it and writes the checksums that fit the bytes; stops
// quietly where the table runs out (the reader then has to refuse it on its own).
std::string WithChecksums(std::string s) {
    if (s.size() < 18 || s.compare(0, 4, "TFAB") != 0)
        return s;
    const size_t end = s.size() - 4; // the file's checksum
    size_t pos = 8;
    auto have = [&](size_t n) { return pos <= end && n <= end - pos; };
    std::vector<std::pair<size_t, std::pair<uint64_t, uint64_t>>> entries; // crc position, offset and size
    bool whole = false;
    if (have(2)) {
        pos += 2 + Get(s, pos, 2);
        if (have(4)) {
            uint64_t count = Get(s, pos, 4);
            pos += 4;
            whole = true;
            for (uint64_t i = 0; i < count && whole; ++i) {
                if (!have(3)) {
                    whole = false;
                    break;
                }
                size_t nameLen = Get(s, pos + 1, 2);
                pos += 3;
                if (!have(nameLen + 20)) {
                    whole = false;
                    break;
                }
                pos += nameLen;
                entries.push_back({pos + 16, {Get(s, pos, 8), Get(s, pos + 8, 8)}});
                pos += 20;
            }
        }
    }
    if (whole) {
        size_t dataSize = end - pos;
        for (auto& [crcAt, range] : entries)
            if (range.first <= dataSize && range.second <= dataSize - range.first)
                Put32(s, crcAt, AssetBundle::Crc32(s.data() + pos + range.first, range.second));
    }
    Put32(s, end, AssetBundle::Crc32(s.data(), end));
    return s;
}

const std::type_index kTypes[] = {typeid(engine::Asset),         typeid(engine::PrefabAsset),
                                  typeid(engine::Texture),       typeid(engine::Sprite),
                                  typeid(engine::SpriteAtlas),   typeid(engine::AnimationClip),
                                  typeid(engine::AnimatorController), typeid(engine::Material),
                                  typeid(engine::TextAsset)};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(WithChecksums(std::string(fuzz::Text(data, size))), &error);
    if (!bundle) {
        FUZZ_CHECK(error.rfind("AssetBundle::LoadFromMemory(): ", 0) == 0, "refused without a reason: " + error);
        return 0;
    }
    std::vector<std::string> names = bundle->GetAllAssetNames();
    for (const std::string& name : names) {
        FUZZ_CHECK(bundle->Contains(name), "a listed name is not contained: " + name);
        for (const auto& type : kTypes)
            bundle->LoadAsset(name, type);
    }
    bundle->Unload(true);
    for (const std::string& name : names)
        FUZZ_CHECK(!bundle->LoadAsset(name, typeid(engine::Asset)), "a closed bundle still serves " + name);
    return 0;
}
