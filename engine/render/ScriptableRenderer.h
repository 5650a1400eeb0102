#pragma once
// The renderer: sets up the features of a renderer asset and renders
// cameras with them.
//
// Construction applies each listed feature's stored settings and calls its
// Create, once, in listing order; the renderer keeps that list, so a
// feature listed on the asset later is not used (it was never set up).
// RenderCameras renders one frame's cameras
// one after the other; per camera it
//   1. clears the colour target to the camera's background colour,
//   2. asks every active feature, in listing order, to enqueue its passes,
//   3. adds its own opaque and transparent draw stages ahead of them and
//      sorts the queue stably by event value (equal values keep queue order),
//   4. calls every pass's OnCameraSetup, then every Execute in that order,
//      then every OnCameraCleanup.
// A hook that throws is logged as an exception and the others still run, so
// every cleanup gets its turn. When all cameras are done the global-texture
// table is cleared. Not reentrant: a hook that calls RenderCameras is
// refused. Main thread only.

#include "engine/render/Camera.h"
#include "engine/render/DrawObjectsPass.h"
#include "engine/render/ScriptableRendererData.h"

#include <memory>
#include <vector>

namespace qel::engine {

class ScriptableRenderer {
public:
    // Throws std::invalid_argument on a null asset.
    explicit ScriptableRenderer(std::shared_ptr<const ScriptableRendererData> data);
    ScriptableRenderer(const ScriptableRenderer&) = delete;
    ScriptableRenderer& operator=(const ScriptableRenderer&) = delete;

    // Throws std::invalid_argument on a null camera, std::logic_error while the renderer renders.
    void RenderCameras(const std::vector<Camera*>& cameras);

    // Only from a feature's AddRenderPasses; otherwise throws std::logic_error.
    // A null pass throws std::invalid_argument.
    void EnqueuePass(ScriptableRenderPass* pass);

private:
    void RenderCamera(Camera& camera);

    std::vector<std::shared_ptr<ScriptableRendererFeature>> _features;  // set up by the constructor
    DrawObjectsPass _drawOpaques{false};
    DrawObjectsPass _drawTransparents{true};
    std::vector<ScriptableRenderPass*> _queue;  // the current camera's passes; owned by features or by us
    bool _collecting = false;                   // true while features enqueue
    bool _rendering = false;                    // true inside RenderCameras
};

}  // namespace qel::engine
