/*
 * Forwards the handle's calls to its provider once the validity check has passed. Invalid handles
 * get an empty result or no wait at all, and the header's templates reach the provider and the
 * logger through the two private helpers here.
 */
#include "core/resource/SubAssetsHandle.h"

#include "core/resource/ProviderOperation.h"
#include "core/utility/QelLogger.h"

namespace qel {

void SubAssetsHandle::WaitForAsyncComplete() {
    if (IsValidWithWarning()) _provider->WaitForAsyncComplete();
}

void SubAssetsHandle::InvokeCallback() { HandleCompletedEvent<SubAssetsHandle>::Raise(*this, _callback); }

// The span views the provider's own vector rather than a copy, so it must not be used after the
// provider or that vector has gone.
std::span<const std::shared_ptr<engine::Object>> SubAssetsHandle::SubAssetObjects() const {
    if (!IsValidWithWarning()) return {};
    return _provider->SubAssetObjects();
}

// Dereferences _provider unchecked: callers test IsValidWithWarning first, as both templates in
// the header do.
const std::vector<std::shared_ptr<engine::Object>>& SubAssetsHandle::ProviderSubAssets() const {
    return _provider->SubAssetObjects();
}

void SubAssetsHandle::WarnNotFound(const std::string& assetName) {
    QelLogger::Warning("Not found sub asset object : " + assetName);
}

}  // namespace qel
