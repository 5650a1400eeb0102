#pragma once
// What a render pass draws through: the context carries out a command
// buffer's commands when ExecuteCommandBuffer is called, in recording
// order, so a later pass sees their effect. The buffer keeps its commands;
// its owner clears or releases it. Main thread only.

#include "engine/render/CommandBuffer.h"

namespace qel::engine {

class ScriptableRenderContext {
public:
    void ExecuteCommandBuffer(const CommandBuffer& buffer);

    // Full-target copy with nearest sampling (see CommandBuffer); copying a texture onto itself does nothing.
    static void Blit(const RenderTexture& source, RenderTexture& destination);
};

}  // namespace qel::engine
