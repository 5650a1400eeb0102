#pragma once
// The engine's pool of command buffers: Get hands out an empty buffer with
// the asked name, Release clears it and keeps it for the next Get.
//
// Releasing a buffer that is not out is ignored with a warning. At most
// kMaxFree released buffers are kept. The lifecycle's shutdown empties the
// pool. Main thread only.

#include "engine/render/CommandBuffer.h"

#include <cstddef>
#include <memory>
#include <string>

namespace qel::engine {

class CommandBufferPool {
public:
    static constexpr size_t kMaxFree = 16;

    static std::shared_ptr<CommandBuffer> Get(const std::string& name);
    // Null is ignored.
    static void Release(const std::shared_ptr<CommandBuffer>& buffer);

    static size_t CountOut();  // handed out and not given back

    // Forgets every buffer, out or free (the lifecycle's shutdown).
    static void Reset();
};

}  // namespace qel::engine
