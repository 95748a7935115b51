/*
 * Keeps an image as a packed byte array, top row first, and tracks which rows changed so that an
 * upload can be limited to them. LoadFile only reads the bytes and hands them to LoadMemory, which
 * decodes them and copies the result into a new texture. A new texture starts with all its rows
 * dirty. Fill, Resize and the two Mark calls widen the dirty range and raise the version; SetPixel
 * does neither, so whoever calls it marks the rows afterwards.
 */
#include "engine/render/Texture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine {

Texture::Texture(int width, int height, TextureFormat format)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), format_(format) {
    // The cast comes first so that the whole product is computed as size_t; two large int sides
    // could overflow.
    pixels_.assign(static_cast<size_t>(width_) * height_ * BytesPerPixel(), 0);
    dirtyEnd_ = height_;
}

Texture::~Texture() {
    ReleaseGpuHandle(gpu_, true);
}

std::shared_ptr<Texture> Texture::LoadMemory(const void* data, size_t size, std::string* error) {
    int w = 0, h = 0, n = 0;
    if (size == 0 || size > 0x7fffffff) {
        if (error)
            *error = "empty or oversized image data";
        return nullptr;
    }
    // Asking for 4 channels makes stb expand grey or RGB images to RGBA, whatever n reports, so
    // the copy below can count on w * h * 4 bytes.
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &n, 4);
    if (!pixels) {
        if (error)
            *error = stbi_failure_reason() ? stbi_failure_reason() : "unreadable image";
        return nullptr;
    }
    auto tex = std::make_shared<Texture>(w, h, TextureFormat::RGBA8);
    std::memcpy(tex->Pixels(), pixels, static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return tex;
}

std::shared_ptr<Texture> Texture::LoadFile(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open the file";
        return nullptr;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadMemory(bytes.data(), bytes.size(), error);
}

const std::shared_ptr<Texture>& Texture::White() {
    static const std::shared_ptr<Texture> white = [] {
        auto t = std::make_shared<Texture>(1, 1);
        t->Fill(Color::White());
        t->SetName("White");
        return t;
    }();
    return white;
}

static uint8_t ToByte(float v) {
    // Adding 0.5 turns the truncating cast into rounding: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

Color Texture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return Color::Clear();
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * BytesPerPixel()];
    if (format_ == TextureFormat::Alpha8)
        return {1, 1, 1, p[0] / 255.0f};
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * BytesPerPixel()];
    if (format_ == TextureFormat::Alpha8) {
        p[0] = ToByte(c.a);
    } else {
        p[0] = ToByte(c.r);
        p[1] = ToByte(c.g);
        p[2] = ToByte(c.b);
        p[3] = ToByte(c.a);
    }
}

void Texture::Fill(Color c) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            SetPixel(x, y, c);
    MarkDirty();
}

void Texture::Resize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    pixels_.assign(static_cast<size_t>(width_) * height_ * BytesPerPixel(), 0);
    sizeChanged_ = true;
    MarkDirty();
}

void Texture::MarkDirty() {
    MarkRowsDirty(0, height_);
}

void Texture::MarkRowsDirty(int y, int rows) {
    // Clips the range to the image: with height 10, y = -2 and rows = 5 give [0, 3). An empty
    // result leaves the version alone.
    int begin = std::clamp(y, 0, height_), end = std::clamp(y + rows, 0, height_);
    if (begin >= end)
        return;
    // Nothing is pending, so the new range replaces the old one. Merging with a cleared 0..0 would
    // stretch a change in rows 8 and 9 to rows 0 to 9.
    if (dirtyBegin_ >= dirtyEnd_) {
        dirtyBegin_ = begin;
        dirtyEnd_ = end;
    } else {
        if (begin < dirtyBegin_)
            dirtyBegin_ = begin;
        if (end > dirtyEnd_)
            dirtyEnd_ = end;
    }
    ++version_;
}

void Texture::ClearDirty() const {
    // The version is left alone, since it counts changes and not uploads.
    dirtyBegin_ = dirtyEnd_ = 0;
    sizeChanged_ = false;
}

bool Texture::WritePng(const std::filesystem::path& file) const {
    int comp = BytesPerPixel();
    return stbi_write_png(file.string().c_str(), width_, height_, comp, pixels_.data(), width_ * comp) != 0;
}

} // namespace engine
