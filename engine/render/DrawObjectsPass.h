#pragma once
// The renderer's own draw stages: the camera's opaque rectangles at
// RenderPassEvent::kDrawOpaques, its transparent ones, blended by alpha,
// at kDrawTransparents. Owned by the renderer. Main thread only.

#include "engine/render/ScriptableRenderPass.h"

namespace qel::engine {

class DrawObjectsPass : public ScriptableRenderPass {
public:
    explicit DrawObjectsPass(bool transparent);

    void Execute(ScriptableRenderContext& context, const RenderingData& renderingData) override;

    // Source over destination by the source's alpha.
    static Color32 Blend(Color32 source, Color32 destination);

private:
    bool _transparent;  // fixed at construction
};

}  // namespace qel::engine
