/*
 * Finds files below one root folder by extensionless name and turns them into assets through
 * loaders keyed by type, with all functions sharing one static state. Changing the root or
 * refreshing only marks the index stale; the next lookup that passes the name checks rebuilds it.
 * A load finds the loader for the type, then the file, then runs the loader and names the result.
 */
#include "engine/io/Resources.h"

#include "engine/core/Log.h"

#include <fstream>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;

namespace {
struct LoaderEntry {
    std::vector<std::string> extensions;
    Resources::Loader loader;
};

struct ResourceState {
    fs::path root;
    bool indexed = false;
    // "Jsons/abc.txt" and "Jsons/abc.png" both sit under "Jsons/abc"; the loader's extensions
    // choose between them.
    std::multimap<std::string, fs::path> index; // name -> files with that name
    std::map<std::type_index, LoaderEntry> loaders;
};

ResourceState& State() {
    static ResourceState s;
    return s;
}

std::shared_ptr<Asset> LoadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::make_shared<TextAsset>(ss.str());
}

void EnsureDefaults() {
    auto& s = State();
    // A loader already registered for TextAsset stays in place, so this can run before each
    // lookup.
    if (!s.loaders.count(typeid(TextAsset))) s.loaders[typeid(TextAsset)] = {{}, LoadText};
}

void BuildIndex() {
    auto& s = State();
    s.index.clear();
    // Set before the folder check: a missing folder counts as an empty index and is not looked for
    // again until SetRoot or Refresh.
    s.indexed = true;
    std::error_code ec;
    if (s.root.empty() || !fs::is_directory(s.root, ec)) return;
    for (auto it = fs::recursive_directory_iterator(s.root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        fs::path rel = fs::relative(it->path(), s.root, ec);
        if (ec) continue;
        fs::path stem = rel;
        // Only the last extension goes: "a/b.tar.gz" is indexed as "a/b.tar".
        stem.replace_extension();
        s.index.emplace(stem.generic_string(), it->path());
    }
}
} // namespace

void Resources::SetRoot(const fs::path& root) {
    auto& s = State();
    s.root = root;
    s.indexed = false;
}

const fs::path& Resources::Root() { return State().root; }

void Resources::Refresh() { State().indexed = false; }

std::string Resources::NormalizeName(std::string_view name) {
    std::string n(name);
    for (char& c : n)
        if (c == '\\') c = '/';
    while (!n.empty() && n.back() == '/') n.pop_back();
    return n;
}

std::optional<fs::path> Resources::Resolve(std::string_view name, std::type_index type) {
    auto& s = State();
    EnsureDefaults();
    std::string n = NormalizeName(name);
    if (n.empty() || n.front() == '/') return std::nullopt;
    for (auto& part : fs::path(n))
        if (part == "..") return std::nullopt;
    if (!s.indexed) BuildIndex();
    auto loader = s.loaders.find(type);
    auto [lo, hi] = s.index.equal_range(n);
    // With several matches the first one indexed wins, and directory iteration order is
    // unspecified. Extensions compare exactly, so ".PNG" does not match ".png".
    for (auto it = lo; it != hi; ++it) {
        if (loader == s.loaders.end() || loader->second.extensions.empty()) return it->second;
        std::string ext = it->second.extension().string();
        for (auto& e : loader->second.extensions)
            if (e == ext) return it->second;
    }
    return std::nullopt;
}

std::shared_ptr<Asset> Resources::LoadAs(std::string_view name, std::type_index type) {
    auto& s = State();
    EnsureDefaults();
    auto loader = s.loaders.find(type);
    if (loader == s.loaders.end()) {
        Log::Error("Resources::Load(): no loader for the asset type of \"" + std::string(name) + "\"");
        return nullptr;
    }
    auto file = Resolve(name, type);
    // A missing file gives null without a log line, unlike a missing loader.
    if (!file) return nullptr;
    std::shared_ptr<Asset> asset = loader->second.loader(*file);
    if (asset) asset->SetName(NormalizeName(name));
    return asset;
}

void Resources::RegisterLoader(std::type_index type, std::vector<std::string> extensions, Loader loader) {
    EnsureDefaults();
    // Replaces an earlier loader for the type. The index knows nothing of types, so it needs no
    // rebuild.
    State().loaders[type] = {std::move(extensions), std::move(loader)};
}

} // namespace engine
