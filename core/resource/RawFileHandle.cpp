/*
 * Serves raw file reads by forwarding them to the bundle result held by the provider, which stays
 * null until every bundle loader has succeeded.
 */
#include "core/resource/RawFileHandle.h"

#include "core/filesystem/BundleResult.h"
#include "core/resource/ProviderOperation.h"

namespace qel {

void RawFileHandle::WaitForAsyncComplete() {
    if (IsValidWithWarning()) _provider->WaitForAsyncComplete();
}

// Called from the provider's InvokeCompletion once status and error are set, so after a successful
// load a subscriber can already read the file here.
void RawFileHandle::InvokeCallback() { HandleCompletedEvent<RawFileHandle>::Raise(*this, _callback); }

std::vector<uint8_t> RawFileHandle::GetRawFileData() const {
    if (!IsValidWithWarning() || !_provider->BundleResultObject()) return {};
    return _provider->BundleResultObject()->ReadBundleFileData();
}

std::string RawFileHandle::GetRawFileText() const {
    if (!IsValidWithWarning() || !_provider->BundleResultObject()) return {};
    return _provider->BundleResultObject()->ReadBundleFileText();
}

std::string RawFileHandle::GetRawFilePath() const {
    if (!IsValidWithWarning() || !_provider->BundleResultObject()) return {};
    return _provider->BundleResultObject()->GetBundleFilePath();
}

}  // namespace qel
