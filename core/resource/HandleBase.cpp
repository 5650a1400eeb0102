/*
 * Guards every read of the shared provider with a validity check and substitutes a neutral value
 * when it fails. Release returns the reference, clears the provider pointer and then lets an
 * unreferenced provider try to unload.
 */
#include "core/resource/HandleBase.h"

#include "core/manifest/AssetInfo.h"
#include "core/resource/LoadBundleFileOperation.h"
#include "core/resource/ProviderOperation.h"
#include "core/utility/QelLogger.h"

#include <algorithm>

namespace qel {

namespace detail {
void LogCallbackException(const std::exception& exception) { QelLogger::Exception(exception); }
void LogUnknownCallbackException() { QelLogger::Error("A handle completion callback raised an unknown exception !"); }
}  // namespace detail

// The provider must not be null. _assetInfo is declared before _provider and so is initialised
// first; swapping the members would read the argument after it was moved from.
HandleBase::HandleBase(std::shared_ptr<ProviderOperation> provider)
    : _assetInfo(provider->MainAssetInfo()), _provider(std::move(provider)) {}

bool HandleBase::IsValid() const { return _provider && !_provider->IsDestroyed(); }

bool HandleBase::IsValidWithWarning() const {
    if (!_provider) {
        QelLogger::Warning("Operation handle is released : " + _assetInfo->AssetPath());
        return false;
    }
    if (_provider->IsDestroyed()) {
        QelLogger::Warning("Provider is destroyed : " + _assetInfo->AssetPath());
        return false;
    }
    return true;
}

void HandleBase::Release() {
    if (!IsValidWithWarning()) return;
    // Comes before the move, which leaves _provider null. A second Release therefore only logs the
    // warning.
    _provider->ReleaseHandle(*this);
    // Held for the unload below: it may remove the provider from the manager's map.
    const auto provider = std::move(_provider);
    if (provider->RefCount() == 0) provider->TryUnloadBundle();
}

EOperationStatus HandleBase::Status() const {
    return IsValidWithWarning() ? _provider->Status() : EOperationStatus::None;
}

std::string HandleBase::LastError() const { return IsValidWithWarning() ? _provider->Error() : std::string(); }

float HandleBase::Progress() const { return IsValidWithWarning() ? _provider->Progress() : 0.0f; }

// Invalid counts as done so that a loop on MoveNext ends; Status() returns None in that case.
bool HandleBase::IsDone() const { return IsValidWithWarning() ? _provider->IsDone() : true; }

std::optional<OperationTask> HandleBase::Task() const {
    if (!IsValidWithWarning()) return std::nullopt;
    return _provider->Task();
}

DownloadStatus HandleBase::GetDownloadStatus() const {
    if (!IsValidWithWarning()) return DownloadStatus::CreateEmptyStatus();
    // A request that failed before it had bundles (locked, invalid, unroutable) has nothing to report.
    const auto& loaders = _provider->BundleLoaders();
    if (loaders.empty()) return DownloadStatus::CreateEmptyStatus();
    // DownloadedBytes / TotalBytes would be 0 / 0 here, so loader states decide instead. With two
    // empty files, one loaded gives 0.0 and not done; both loaded give 1.0 and done.
    if (_provider->TotalBundleBytes() == 0) {
        // Empty files have no bytes to count: they are present once every loader has its bundle.
        DownloadStatus status;
        status.IsDone = std::all_of(loaders.begin(), loaders.end(),
                                    [](const auto& loader) { return loader->Status() == EOperationStatus::Succeeded; });
        status.Progress = status.IsDone ? 1.0f : 0.0f;
        return status;
    }
    return _provider->GetDownloadStatus();
}

}  // namespace qel
