// GL objects owned by a CPU-side resource (texture, mesh). The resource never calls GL itself: the
// GL renderer fills the handle on first use and frees it when the resource goes away, so every
// resource works unchanged in headless runs that have no GL context.
#pragma once

#include <cstdint>

namespace engine {

struct GpuHandle {
    uint32_t objects[3] = {0, 0, 0}; // texture, or vertex array + vertex buffer + index buffer
    uint64_t context = 0;            // the GL context the objects belong to (0: none yet)
    uint64_t uploadedVersion = 0;    // the resource version the objects hold

    bool Valid(uint64_t currentContext) const { return context != 0 && context == currentContext; }
};

// Resources hand their handles here when they are destroyed; the GL renderer frees them on its
// next frame (objects of another, older context are simply dropped).
void ReleaseGpuHandle(GpuHandle& handle, bool isTexture);

} // namespace engine
