#include "engine/render/GlobalTextures.h"

#include <unordered_map>

namespace qel::engine {

namespace {
std::unordered_map<std::string, std::shared_ptr<RenderTexture>> table;  // main thread only; never iterated
}  // namespace

void GlobalTextures::Set(const std::string& name, std::shared_ptr<RenderTexture> texture) {
    if (texture) table[name] = std::move(texture);
    else table.erase(name);
}

std::shared_ptr<RenderTexture> GlobalTextures::Get(const std::string& name) {
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

void GlobalTextures::Clear() { table.clear(); }

}  // namespace qel::engine
