#pragma once
// The engine's temporary render textures: a pool that hands out textures
// for the span of a camera and takes them back.
//
// GetTemporary reuses a released texture of the same shape when there is
// one, else makes a new one; its pixels are left as they were (callers
// overwrite them). At most kMaxFree released textures are kept for reuse.
// Giving back a texture that is not out is ignored with a warning, so a
// double release cannot hand one texture to two callers. The pool lists
// what is out so it can count it and refuse a stranger; the lifecycle's
// shutdown empties it. Main thread only.

#include "engine/render/RenderTexture.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qel::engine {

class RenderTexturePool {
public:
    static constexpr size_t kMaxFree = 16;

    // Single-sampled. Throws std::invalid_argument as RenderTexture does.
    static std::shared_ptr<RenderTexture> GetTemporary(int32_t width, int32_t height, int32_t depthBuffer,
                                                       GraphicsFormat format);
    // Null is ignored.
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);

    // --- Diagnostics ---
    static size_t CountOut();   // handed out and not given back
    static size_t CountFree();  // kept for reuse

    // Forgets every texture, out or free (the lifecycle's shutdown).
    static void Reset();
};

}  // namespace qel::engine
