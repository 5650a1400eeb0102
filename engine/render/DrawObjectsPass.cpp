#include "engine/render/DrawObjectsPass.h"

#include <algorithm>

namespace qel::engine {

DrawObjectsPass::DrawObjectsPass(bool transparent) : _transparent(transparent) {
    renderPassEvent = transparent ? RenderPassEvent::kDrawTransparents : RenderPassEvent::kDrawOpaques;
}

Color32 DrawObjectsPass::Blend(Color32 source, Color32 destination) {
    const int a = source.a;
    auto mix = [a](int s, int d) { return static_cast<uint8_t>((s * a + d * (255 - a) + 127) / 255); };
    return Color32{mix(source.r, destination.r), mix(source.g, destination.g), mix(source.b, destination.b),
                   static_cast<uint8_t>(a + (destination.a * (255 - a) + 127) / 255)};
}

void DrawObjectsPass::Execute(ScriptableRenderContext& /*context*/, const RenderingData& renderingData) {
    Camera* camera = renderingData.cameraData.camera;
    if (!camera) return;
    RenderTexture& target = *camera->TargetTexture();
    for (const DrawRect& rect : _transparent ? camera->transparentGeometry : camera->opaqueGeometry) {
        // Clipped in 64 bits so a huge rectangle cannot overflow.
        const auto x0 = static_cast<int32_t>(std::clamp<int64_t>(rect.x, 0, target.Width()));
        const auto y0 = static_cast<int32_t>(std::clamp<int64_t>(rect.y, 0, target.Height()));
        const auto x1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{rect.x} + rect.width, 0, target.Width()));
        const auto y1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{rect.y} + rect.height, 0, target.Height()));
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                target.SetPixel(x, y, _transparent ? Blend(rect.colour, target.GetPixel(x, y)) : rect.colour);
    }
}

}  // namespace qel::engine
