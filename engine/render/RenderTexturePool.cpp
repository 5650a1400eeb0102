#include "engine/render/RenderTexturePool.h"

#include "engine/runtime/Log.h"

#include <algorithm>
#include <vector>

namespace qel::engine {

namespace {

// Main thread only, like the rest of the render pipeline.
std::vector<std::shared_ptr<RenderTexture>> out;
std::vector<std::shared_ptr<RenderTexture>> freeList;  // oldest first

}  // namespace

std::shared_ptr<RenderTexture> RenderTexturePool::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer,
                                                               GraphicsFormat format) {
    RenderTextureDescriptor wanted;
    wanted.width = width;
    wanted.height = height;
    wanted.graphicsFormat = format;
    wanted.depthBufferBits = depthBuffer;
    auto found = std::find_if(freeList.begin(), freeList.end(),
                              [&](const auto& texture) { return texture->Descriptor() == wanted; });
    std::shared_ptr<RenderTexture> texture;
    if (found != freeList.end()) {
        texture = *found;
        freeList.erase(found);
    } else {
        texture = std::make_shared<RenderTexture>(wanted, "TempBuffer");
    }
    out.push_back(texture);
    return texture;
}

void RenderTexturePool::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    if (!texture) return;
    auto found = std::find(out.begin(), out.end(), texture);
    if (found == out.end()) {
        Log::Warning("ReleaseTemporary: the texture is not out of the temporary pool; ignored");
        return;
    }
    out.erase(found);
    freeList.push_back(texture);
    if (freeList.size() > kMaxFree) freeList.erase(freeList.begin());
}

size_t RenderTexturePool::CountOut() { return out.size(); }
size_t RenderTexturePool::CountFree() { return freeList.size(); }

void RenderTexturePool::Reset() {
    out.clear();
    freeList.clear();
}

}  // namespace qel::engine
