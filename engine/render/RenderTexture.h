#pragma once
// Render textures: CPU pixel buffers that cameras draw into and passes copy.
//
// Pixels are kept as RGBA colours whatever the colour format; the format is
// carried so that a copy can ask for a texture like its source. Textures are
// shared: a camera, the temporary-texture pool and the global-texture table
// may hold the same one. Main thread only.

#include "engine/runtime/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qel::engine {

struct Color32 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    friend bool operator==(const Color32&, const Color32&) = default;
};

enum class GraphicsFormat : uint8_t { R8G8B8A8_UNorm, B8G8R8A8_UNorm };

// What a render target is made of. Width and height are 1 to kMaxSize.
struct RenderTextureDescriptor {
    static constexpr int32_t kMaxSize = 8192;

    int32_t width = 0;
    int32_t height = 0;
    GraphicsFormat graphicsFormat = GraphicsFormat::R8G8B8A8_UNorm;
    int32_t depthBufferBits = 0;  // 0, 16, 24 or 32
    int32_t msaaSamples = 1;      // 1, 2, 4 or 8
    friend bool operator==(const RenderTextureDescriptor&, const RenderTextureDescriptor&) = default;
};

class RenderTexture : public Object {
    QEL_ENGINE_OBJECT_TYPE(RenderTexture, Object)

    // Throws std::invalid_argument on a size, depth or sample count outside the descriptor's ranges.
    explicit RenderTexture(const RenderTextureDescriptor& descriptor, std::string name = {});

    // --- Shape ---
    const RenderTextureDescriptor& Descriptor() const { return _descriptor; }
    int32_t Width() const { return _descriptor.width; }
    int32_t Height() const { return _descriptor.height; }

    // --- Pixels ---
    // Out-of-range coordinates throw std::out_of_range.
    Color32 GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, Color32 colour);
    void Fill(Color32 colour);

private:
    size_t Index(int32_t x, int32_t y) const;

    RenderTextureDescriptor _descriptor;  // fixed at construction
    std::vector<Color32> _pixels;         // row-major, width * height; written by draws and copies
};

}  // namespace qel::engine
