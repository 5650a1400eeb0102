#include "render/GrabScreenFeature.h"

#include "engine/render/CommandBufferPool.h"
#include "engine/render/GlobalTextures.h"
#include "engine/render/RenderTexturePool.h"
#include "engine/runtime/Lifecycle.h"

namespace qel {

namespace {
constexpr const char* kGrabTextureName = "_GrabTexture";
}  // namespace

std::shared_ptr<engine::RenderTexture> GrabScreenFeature::_grabbedTexture;

GrabScreenFeature::GrabScreenFeature() : renderPassEvent(engine::RenderPassEvent::AfterRenderingOpaques) {}

void GrabScreenFeature::Create() { _grabPass = std::make_unique<GrabScreenPass>(renderPassEvent); }

void GrabScreenFeature::AddRenderPasses(engine::ScriptableRenderer& renderer,
                                        const engine::RenderingData& /*renderingData*/) {
    if (_grabPass) renderer.EnqueuePass(_grabPass.get());
}

void GrabScreenFeature::ReleaseGrabbedTexture() {
    if (!_grabbedTexture) return;
    engine::RenderTexturePool::ReleaseTemporary(_grabbedTexture);
    _grabbedTexture = nullptr;
}

GrabScreenFeature::GrabScreenPass::GrabScreenPass(int32_t evt) {
    renderPassEvent = evt;
    // The engine's shutdown empties the texture pool; a slot still held then
    // (a camera whose cleanup never ran) must go back with it, not outlive it.
    engine::Lifecycle::AddLayerReset(&ReleaseGrabbedTexture);
}

void GrabScreenFeature::GrabScreenPass::OnCameraSetup(engine::CommandBuffer& /*cmd*/,
                                                      const engine::RenderingData& renderingData) {
    // The slot is shared: a texture still in it (another feature's, or a
    // camera whose cleanup never ran) goes back before it is overwritten,
    // and the slot is empty until the new one is in hand.
    ReleaseGrabbedTexture();
    const auto& target = renderingData.cameraData.cameraTargetDescriptor;
    _grabbedTexture = engine::RenderTexturePool::GetTemporary(target.width, target.height, 0, target.graphicsFormat);
}

void GrabScreenFeature::GrabScreenPass::Execute(engine::ScriptableRenderContext& context,
                                                const engine::RenderingData& renderingData) {
    const engine::Camera* camera = renderingData.cameraData.camera;
    if (!_grabbedTexture || !camera) return;  // no setup ran for this camera
    auto cmd = engine::CommandBufferPool::Get("GrabScreen");
    cmd->Blit(camera->TargetTexture(), _grabbedTexture);
    cmd->SetGlobalTexture(kGrabTextureName, _grabbedTexture);
    context.ExecuteCommandBuffer(*cmd);
    engine::CommandBufferPool::Release(cmd);
}

void GrabScreenFeature::GrabScreenPass::OnCameraCleanup(engine::CommandBuffer& cmd) {
    if (!_grabbedTexture) return;
    // The copy goes back to the pool, which may hand it to the next camera or
    // anyone else: it must not stay published for them to read.
    if (engine::GlobalTextures::Get(kGrabTextureName) == _grabbedTexture)
        cmd.SetGlobalTexture(kGrabTextureName, nullptr);
    ReleaseGrabbedTexture();
}

}  // namespace qel
