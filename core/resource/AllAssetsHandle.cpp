/*
 * Forwards waiting and result reads to the shared provider once the validity check passes; the
 * returned span owns nothing, so keep the handle while using it.
 */
#include "core/resource/AllAssetsHandle.h"

#include "core/resource/ProviderOperation.h"

namespace qel {

void AllAssetsHandle::WaitForAsyncComplete() {
    if (IsValidWithWarning()) _provider->WaitForAsyncComplete();
}

void AllAssetsHandle::InvokeCallback() { HandleCompletedEvent<AllAssetsHandle>::Raise(*this, _callback); }

std::span<const std::shared_ptr<engine::Object>> AllAssetsHandle::AllAssetObjects() const {
    if (!IsValidWithWarning()) return {};
    return _provider->AllAssetObjects();
}

}  // namespace qel
