// FNV-1a digests of what a frame hands to the screen: equal digests from two builds prove that a
// change of the code left the output alone.
#pragma once

#include "engine/render/UIDraw.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

class Digest {
public:
    void Add(const void* data, size_t size) {
        auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            h_ = (h_ ^ p[i]) * 16777619u;
    }
    template <class T> void Add(const T& value) { Add(&value, sizeof value); }

    // The draw lists: vertices, batches and their indices, clips.
    void AddLists(const std::vector<engine::UIDrawList>& lists, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const engine::UIDrawList& l = lists[i];
            Add(l.sortOrder);
            for (const engine::UIVertex& v : l.Vertices()) {
                Add(v.position);
                Add(v.uv);
                Add(v.color);
                Add(v.local);
            }
            Add(l.BatchedIndices().data(), l.BatchedIndices().size() * sizeof(uint32_t));
            for (const engine::UIDrawList::Batch& b : l.Batches()) {
                Add(b.clip);
                Add(b.firstIndex);
                Add(b.indexCount);
            }
            for (const engine::Rect& c : l.Clips())
                Add(c);
        }
    }

    // Exact in a benchmark counter (a double).
    double Value() const { return static_cast<double>(h_); }

private:
    uint32_t h_ = 2166136261u;
};

} // namespace bench
