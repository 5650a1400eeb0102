/*
 * Clears out destroyed objects during the call itself, so the request handed back has nothing left
 * to do on finish.
 */
#include "engine/runtime/UnusedAssets.h"

#include "engine/runtime/Player.h"

namespace qel::engine {

namespace {
class UnloadUnusedAssetsRequest : public AsyncOperation {
    void OnFinish() override {}
};
}  // namespace

std::shared_ptr<AsyncOperation> UnusedAssets::UnloadUnusedAssets() {
    Player::RemoveDestroyed();
    return std::make_shared<UnloadUnusedAssetsRequest>();
}

}  // namespace qel::engine
