#pragma once
// The engine's unload of objects that nothing references any more.
//
// Objects are shared, so one that nothing holds is freed at once; what the
// call still does is drop the destroyed objects the world lists. That
// happens at the call; the request it returns reports done from the next
// frame, as the engine's requests do. Main thread only.

#include "engine/runtime/AsyncOperation.h"

#include <memory>

namespace qel::engine {

class UnusedAssets {
public:
    static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
};

}  // namespace qel::engine
