#include "engine/render/ScriptableRenderContext.h"

#include "engine/render/GlobalTextures.h"

namespace qel::engine {

void ScriptableRenderContext::Blit(const RenderTexture& source, RenderTexture& destination) {
    if (&source == &destination) return;
    const int64_t sw = source.Width(), sh = source.Height();
    const int64_t dw = destination.Width(), dh = destination.Height();
    for (int64_t y = 0; y < dh; ++y) {
        const auto sy = static_cast<int32_t>(y * sh / dh);
        for (int64_t x = 0; x < dw; ++x)
            destination.SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                 source.GetPixel(static_cast<int32_t>(x * sw / dw), sy));
    }
}

void ScriptableRenderContext::ExecuteCommandBuffer(const CommandBuffer& buffer) {
    for (const auto& command : buffer.Commands()) {
        if (const auto* blit = std::get_if<CommandBuffer::BlitCommand>(&command))
            Blit(*blit->source, *blit->destination);
        else if (const auto* global = std::get_if<CommandBuffer::SetGlobalTextureCommand>(&command))
            GlobalTextures::Set(global->name, global->texture);
    }
}

}  // namespace qel::engine
