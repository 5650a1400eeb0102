#pragma once
// The global-texture table: textures published under a name for every
// later pass and material to read.
//
// An entry stays until it is replaced, removed (set to null) or the table
// is cleared; the renderer clears it when it has rendered a frame's
// cameras, so no frame reads another frame's textures and the table keeps
// no pooled texture alive between frames. The lifecycle's shutdown clears
// it too. Main thread only.

#include "engine/render/RenderTexture.h"

#include <memory>
#include <string>

namespace qel::engine {

class GlobalTextures {
public:
    // Null removes the entry.
    static void Set(const std::string& name, std::shared_ptr<RenderTexture> texture);
    // Null when nothing is published under the name.
    static std::shared_ptr<RenderTexture> Get(const std::string& name);
    static void Clear();
};

}  // namespace qel::engine
