#pragma once
// A named list of recorded render commands. Recording does nothing to any
// texture; the render context carries the commands out when it executes
// the buffer. Main thread only.
//
// Blit is a full-target copy: every destination pixel takes the source
// pixel at the same relative place (nearest sample), so equal sizes copy
// pixel for pixel and other sizes scale.

#include "engine/render/RenderTexture.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qel::engine {

class CommandBuffer {
public:
    struct BlitCommand {
        std::shared_ptr<RenderTexture> source;
        std::shared_ptr<RenderTexture> destination;
    };
    struct SetGlobalTextureCommand {
        std::string name;
        std::shared_ptr<RenderTexture> texture;  // null removes the global
    };
    using Command = std::variant<BlitCommand, SetGlobalTextureCommand>;

    explicit CommandBuffer(std::string name = {}) : _name(std::move(name)) {}

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    // --- Recording ---
    // Throws std::invalid_argument when either texture is null.
    void Blit(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> destination);
    void SetGlobalTexture(std::string name, std::shared_ptr<RenderTexture> texture);
    void Clear() { _commands.clear(); }

    const std::vector<Command>& Commands() const { return _commands; }

private:
    std::string _name;               // written by the owner or the pool
    std::vector<Command> _commands;  // in recording order
};

}  // namespace qel::engine
