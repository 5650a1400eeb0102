#include "engine/render/ScriptableRenderer.h"

#include "engine/render/CommandBufferPool.h"
#include "engine/render/GlobalTextures.h"
#include "engine/runtime/Log.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace qel::engine {

namespace {

template <typename Fn>
void Guarded(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("A render pass or feature raised an unknown exception");
    }
}

}  // namespace

ScriptableRenderer::ScriptableRenderer(std::shared_ptr<const ScriptableRendererData> data) {
    if (!data) throw std::invalid_argument("a renderer needs a renderer asset");
    // Our own copy of the list: a feature may list more on the asset while a
    // camera renders, which must not move the list under our loop.
    for (const auto& entry : data->Features()) {
        if (entry.applyStoredSettings) entry.applyStoredSettings();
        entry.feature->Create();
        _features.push_back(entry.feature);
    }
}

void ScriptableRenderer::EnqueuePass(ScriptableRenderPass* pass) {
    if (!_collecting) throw std::logic_error("EnqueuePass is only allowed while features add their passes");
    if (!pass) throw std::invalid_argument("EnqueuePass needs a pass");
    _queue.push_back(pass);
}

void ScriptableRenderer::RenderCameras(const std::vector<Camera*>& cameras) {
    if (std::find(cameras.begin(), cameras.end(), nullptr) != cameras.end())
        throw std::invalid_argument("RenderCameras needs cameras, not null");
    // A nested frame would replace the queue that the outer camera is collecting or running.
    if (_rendering) throw std::logic_error("RenderCameras cannot be called while the renderer renders");
    _rendering = true;
    struct Rendering {
        bool& flag;
        ~Rendering() { flag = false; }  // also when a frame fails, so the renderer stays usable
    } rendering{_rendering};
    for (Camera* camera : cameras) RenderCamera(*camera);
    // Globals of this frame must not be read by the next one, nor keep its pooled textures alive.
    GlobalTextures::Clear();
}

void ScriptableRenderer::RenderCamera(Camera& camera) {
    RenderingData renderingData;
    renderingData.cameraData.camera = &camera;
    renderingData.cameraData.cameraTargetDescriptor = camera.TargetDescriptor();
    camera.TargetTexture()->Fill(camera.backgroundColor);

    _queue = {&_drawOpaques, &_drawTransparents};
    _collecting = true;
    for (const auto& feature : _features)
        if (feature->IsActive()) Guarded([&] { feature->AddRenderPasses(*this, renderingData); });
    _collecting = false;
    std::stable_sort(_queue.begin(), _queue.end(),
                     [](const auto* a, const auto* b) { return a->renderPassEvent < b->renderPassEvent; });

    ScriptableRenderContext context;
    auto setup = CommandBufferPool::Get("Camera Setup");
    for (auto* pass : _queue) Guarded([&] { pass->OnCameraSetup(*setup, renderingData); });
    context.ExecuteCommandBuffer(*setup);
    CommandBufferPool::Release(setup);

    for (auto* pass : _queue) Guarded([&] { pass->Execute(context, renderingData); });

    auto cleanup = CommandBufferPool::Get("Camera Cleanup");
    for (auto* pass : _queue) Guarded([&] { pass->OnCameraCleanup(*cleanup); });
    context.ExecuteCommandBuffer(*cleanup);
    CommandBufferPool::Release(cleanup);
    _queue.clear();
}

}  // namespace qel::engine
