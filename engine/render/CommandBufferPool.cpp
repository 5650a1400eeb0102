#include "engine/render/CommandBufferPool.h"

#include "engine/runtime/Log.h"

#include <algorithm>
#include <vector>

namespace qel::engine {

namespace {

// Main thread only, like the rest of the render pipeline.
std::vector<std::shared_ptr<CommandBuffer>> out;
std::vector<std::shared_ptr<CommandBuffer>> freeList;

}  // namespace

std::shared_ptr<CommandBuffer> CommandBufferPool::Get(const std::string& name) {
    std::shared_ptr<CommandBuffer> buffer;
    if (freeList.empty()) {
        buffer = std::make_shared<CommandBuffer>(name);
    } else {
        buffer = std::move(freeList.back());
        freeList.pop_back();
        buffer->SetName(name);
    }
    out.push_back(buffer);
    return buffer;
}

void CommandBufferPool::Release(const std::shared_ptr<CommandBuffer>& buffer) {
    if (!buffer) return;
    auto found = std::find(out.begin(), out.end(), buffer);
    if (found == out.end()) {
        Log::Warning("CommandBufferPool.Release: the command buffer is not out of the pool; ignored");
        return;
    }
    out.erase(found);
    // Cleared now, so a released buffer does not keep the textures it named alive.
    buffer->Clear();
    if (freeList.size() < kMaxFree) freeList.push_back(buffer);
}

size_t CommandBufferPool::CountOut() { return out.size(); }

void CommandBufferPool::Reset() {
    out.clear();
    freeList.clear();
}

}  // namespace qel::engine
