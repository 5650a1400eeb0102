#pragma once
// The screen grab: a renderer feature whose pass copies the camera's colour
// target, at its event value (300 by default: right after the opaque
// geometry), into a temporary texture and publishes it as the global
// texture "_GrabTexture", so later passes and materials of the same camera
// can sample what is already on screen.
//
// The copy is one static slot shared by every feature and camera: it is
// held from a camera's setup to its cleanup and null otherwise. A setup
// that finds the slot still held gives that texture back first, so two
// features (or a camera whose cleanup did not run) never leak one. Cleanup
// also withdraws "_GrabTexture" when it still names the copy, since the
// copy is back in the pool; the engine's shutdown empties a slot still
// held. Called by the renderer on the main thread, one camera at a time.

#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ScriptableRenderer.h"
#include "engine/render/ScriptableRendererFeature.h"

#include <cstdint>
#include <memory>

namespace qel {

class GrabScreenFeature : public engine::ScriptableRendererFeature {
public:
    class GrabScreenPass : public engine::ScriptableRenderPass {
    public:
        explicit GrabScreenPass(int32_t evt);

        void OnCameraSetup(engine::CommandBuffer& cmd, const engine::RenderingData& renderingData) override;
        void OnCameraCleanup(engine::CommandBuffer& cmd) override;
        void Execute(engine::ScriptableRenderContext& context, const engine::RenderingData& renderingData) override;
    };

    GrabScreenFeature();

    // The current camera's copy; null outside a camera's setup-to-cleanup span.
    static std::shared_ptr<engine::RenderTexture> GrabbedTexture() { return _grabbedTexture; }

    void Create() override;
    void AddRenderPasses(engine::ScriptableRenderer& renderer, const engine::RenderingData& renderingData) override;

    // --- Settings (written by the renderer asset or the owner) ---
    int32_t renderPassEvent;
    std::shared_ptr<engine::Material> particleDistortionMaterial;  // not read by the feature or its pass

private:
    static void ReleaseGrabbedTexture();  // back to the pool, slot null

    std::unique_ptr<GrabScreenPass> _grabPass;                      // made by Create
    static std::shared_ptr<engine::RenderTexture> _grabbedTexture;  // written by the pass and the engine shutdown
};

}  // namespace qel
