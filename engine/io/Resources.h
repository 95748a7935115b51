// Packed resources: files under the assets folder's "Resources" directory, found by name.
// A name is a path without its final extension; a backslash in a name is a folder separator
// ("Jsons\abc" and "Jsons/abc" name the same file). Typed loaders turn files into assets.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

class Asset {
public:
    virtual ~Asset() = default;
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

private:
    std::string name_;
};

// A file read whole: text tables, path files, the build record.
class TextAsset : public Asset {
public:
    explicit TextAsset(std::string bytes) : bytes_(std::move(bytes)) {}
    const std::string& Text() const { return bytes_; }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class Resources {
public:
    using Loader = std::function<std::shared_ptr<Asset>(const std::filesystem::path& file)>;

    // The folder holding the packed resources (the assets folder's "Resources").
    static void SetRoot(const std::filesystem::path& root);
    static const std::filesystem::path& Root();
    // Rescans the folder (after tools wrote into it).
    static void Refresh();

    // The file a name stands for, or none. Names that leave the resource folder ("..", absolute
    // paths) resolve to none.
    static std::optional<std::filesystem::path> Resolve(std::string_view name, std::type_index type);
    static std::string NormalizeName(std::string_view name);

    // Loads the named asset as T through the loader registered for T; none when missing or when
    // the loader rejects the file (the loader logs why).
    template <class T> static std::shared_ptr<T> Load(std::string_view name) {
        return std::dynamic_pointer_cast<T>(LoadAs(name, typeid(T)));
    }
    static std::shared_ptr<Asset> LoadAs(std::string_view name, std::type_index type);

    // Registers how files with one of `extensions` (".png", ...) become assets of `type`.
    // An empty list accepts any extension (text assets).
    static void RegisterLoader(std::type_index type, std::vector<std::string> extensions, Loader loader);
};

} // namespace engine
