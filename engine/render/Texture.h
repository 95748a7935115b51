// A 2D image kept in memory (RGBA 8-bit, or one alpha byte per pixel for glyph atlases). The GL
// renderer uploads it on first use and again after every change (Version()); headless runs only
// ever touch the pixels.
#pragma once

#include "engine/core/Math.h"
#include "engine/io/Resources.h"
#include "engine/render/GpuHandle.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class TextureFormat { RGBA8, Alpha8 };
enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Clamp, Repeat };

class Texture : public Asset {
public:
    Texture(int width, int height, TextureFormat format = TextureFormat::RGBA8);
    ~Texture() override;

    // PNG (or any format stb_image reads). On failure: null, and `error` (when given) says why.
    static std::shared_ptr<Texture> LoadFile(const std::filesystem::path& file, std::string* error = nullptr);
    static std::shared_ptr<Texture> LoadMemory(const void* data, size_t size, std::string* error = nullptr);
    // A shared 1 x 1 white texture (untextured images and materials draw with it).
    static const std::shared_ptr<Texture>& White();

    int Width() const { return width_; }
    int Height() const { return height_; }
    TextureFormat Format() const { return format_; }
    int BytesPerPixel() const { return format_ == TextureFormat::RGBA8 ? 4 : 1; }
    // Rows from the top of the image down.
    uint8_t* Pixels() { return pixels_.data(); }
    const uint8_t* Pixels() const { return pixels_.data(); }

    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);
    void Fill(Color c);
    // New size, cleared to zero.
    void Resize(int width, int height);

    // Call after writing pixels: the whole image, or only rows [y, y + rows) for a cheaper upload.
    void MarkDirty();
    void MarkRowsDirty(int y, int rows);
    uint64_t Version() const { return version_; }
    // Rows changed since the last upload; the renderer clears them after uploading.
    int DirtyRowBegin() const { return dirtyBegin_; }
    int DirtyRowEnd() const { return dirtyEnd_; }
    bool SizeChanged() const { return sizeChanged_; }
    void ClearDirty() const;

    bool WritePng(const std::filesystem::path& file) const;

    FilterMode filter = FilterMode::Bilinear;
    WrapMode wrap = WrapMode::Clamp;
    GpuHandle& Gpu() const { return gpu_; }

private:
    int width_;
    int height_;
    TextureFormat format_;
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 1;
    mutable int dirtyBegin_ = 0;
    mutable int dirtyEnd_ = 0;
    mutable bool sizeChanged_ = true;
    mutable GpuHandle gpu_;
};

} // namespace engine
