/*
 * Appends blits and global texture settings to one list in call order; nothing is executed here.
 */
#include "engine/render/CommandBuffer.h"

#include <stdexcept>

namespace qel::engine {

void CommandBuffer::Blit(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> destination) {
    if (!source || !destination) throw std::invalid_argument("Blit needs a source and a destination texture");
    _commands.push_back(BlitCommand{std::move(source), std::move(destination)});
}

// Unlike Blit, this accepts a null texture and records it as given.
void CommandBuffer::SetGlobalTexture(std::string name, std::shared_ptr<RenderTexture> texture) {
    _commands.push_back(SetGlobalTextureCommand{std::move(name), std::move(texture)});
}

}  // namespace qel::engine
