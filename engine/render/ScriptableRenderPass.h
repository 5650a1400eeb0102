#pragma once
// The render-pass base: one step of a camera's rendering, placed by its
// event value. Per camera the renderer calls every queued pass's
// OnCameraSetup, then every Execute in event order, then every
// OnCameraCleanup. Whoever enqueues a pass owns it and keeps it alive
// while the camera renders. Main thread only.

#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ScriptableRenderContext.h"

#include <cstdint>

namespace qel::engine {

// Event values that name points of a camera's rendering. The renderer's own
// stages draw at kDrawOpaques (250) and kDrawTransparents (450); a pass at the
// same value as a stage runs after it.
namespace RenderPassEvent {
inline constexpr int32_t BeforeRendering = 0;
inline constexpr int32_t BeforeRenderingOpaques = 200;
inline constexpr int32_t kDrawOpaques = 250;
inline constexpr int32_t AfterRenderingOpaques = 300;
inline constexpr int32_t BeforeRenderingTransparents = 400;
inline constexpr int32_t kDrawTransparents = 450;
inline constexpr int32_t AfterRenderingTransparents = 500;
inline constexpr int32_t AfterRendering = 1000;
}  // namespace RenderPassEvent

struct CameraData {
    Camera* camera = nullptr;                        // the camera being rendered
    RenderTextureDescriptor cameraTargetDescriptor;  // its colour target's shape
};

struct RenderingData {
    CameraData cameraData;
};

class ScriptableRenderPass {
public:
    virtual ~ScriptableRenderPass() = default;

    // Before any pass of the camera executes. Commands recorded on `cmd` run right after every setup.
    virtual void OnCameraSetup(CommandBuffer& /*cmd*/, const RenderingData& /*renderingData*/) {}
    // At the pass's event value.
    virtual void Execute(ScriptableRenderContext& context, const RenderingData& renderingData) = 0;
    // After every pass of the camera executed. Commands recorded on `cmd` run right after every cleanup.
    virtual void OnCameraCleanup(CommandBuffer& /*cmd*/) {}

    int32_t renderPassEvent = RenderPassEvent::AfterRenderingOpaques;  // written by the owner
};

}  // namespace qel::engine
