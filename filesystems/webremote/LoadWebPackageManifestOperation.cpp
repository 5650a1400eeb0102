#include "filesystems/webremote/LoadWebPackageManifestOperation.h"

#include "core/filesystem/IRemoteServices.h"
#include "core/manifest/DeserializeManifestOperation.h"
#include "core/manifest/IManifestRestoreServices.h"
#include "core/manifest/ManifestTools.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/NativeWebDataRequestOperation.h"

#include <utility>

namespace qel {

LoadWebPackageManifestOperation::LoadWebPackageManifestOperation(
    std::shared_ptr<IManifestRestoreServices> manifestServices, std::shared_ptr<IRemoteServices> remoteServices,
    std::string packageName, std::string packageVersion, std::string packageHash, int32_t timeout)
    : _manifestServices(std::move(manifestServices)),
      _remoteServices(std::move(remoteServices)),
      _packageName(std::move(packageName)),
      _packageVersion(std::move(packageVersion)),
      _packageHash(std::move(packageHash)),
      _timeout(timeout) {}

void LoadWebPackageManifestOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

std::string LoadWebPackageManifestOperation::InternalGetDesc() const {
    return "PackageVersion : " + _packageVersion + " PackageHash : " + _packageHash;
}

void LoadWebPackageManifestOperation::InternalStart() {
    _requestCount = FailedRequestCounter::GetRequestFailedCount(_packageName, EventName);
    _steps = ESteps::RequestFileData;
}

void LoadWebPackageManifestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::RequestFileData:
            if (!_webDataRequestOp) {
                if (!_remoteServices) {
                    _steps = ESteps::Done;
                    Fail("The IRemoteServices is null !");
                    return;
                }
                const std::string fileName =
                    QelAssetSettingsData::GetManifestBinaryFileName(_packageName, _packageVersion);
                const std::string url = _requestCount % 2 == 0 ? _remoteServices->GetRemoteMainURL(fileName)
                                                               : _remoteServices->GetRemoteFallbackURL(fileName);
                _webDataRequestOp = std::make_shared<NativeWebDataRequestOperation>(url, _timeout);
                _webDataRequestOp->StartOperation();
                AddChildOperation(_webDataRequestOp);
            }
            _webDataRequestOp->UpdateOperation();
            SetProgress(_webDataRequestOp->Progress());
            if (!_webDataRequestOp->IsDone()) return;
            if (_webDataRequestOp->Status() != EOperationStatus::Succeeded) {
                FailedRequestCounter::RecordRequestFailed(_packageName, EventName);
                _steps = ESteps::Done;
                Fail(_webDataRequestOp->Error());
                return;
            }
            _steps = ESteps::VerifyFileData;
            [[fallthrough]];
        case ESteps::VerifyFileData:
            if (!ManifestTools::VerifyManifestData(_webDataRequestOp->Result(), _packageHash)) {
                _steps = ESteps::Done;
                Fail("Failed to verify web package manifest file!");
                return;
            }
            _steps = ESteps::LoadManifest;
            [[fallthrough]];
        case ESteps::LoadManifest:
            if (!_deserializer) {
                _deserializer =
                    std::make_shared<DeserializeManifestOperation>(_manifestServices, _webDataRequestOp->Result());
                _deserializer->StartOperation();
                AddChildOperation(_deserializer);
            }
            _deserializer->UpdateOperation();
            SetProgress(_deserializer->Progress());
            if (!_deserializer->IsDone()) return;
            _steps = ESteps::Done;
            if (_deserializer->Status() != EOperationStatus::Succeeded) {
                Fail(_deserializer->Error());
                return;
            }
            // One rule in every play mode.
            if (const std::string error =
                    ManifestTools::CheckLoadedManifest(*_deserializer->Manifest(), _packageName, _packageVersion);
                !error.empty()) {
                Fail(error);
                return;
            }
            Manifest = _deserializer->Manifest();
            SetStatus(EOperationStatus::Succeeded);
            return;
    }
}

}  // namespace qel
