#include "filesystems/webremote/LoadWebEncryptAssetBundleOperation.h"

#include "core/filesystem/IWebDecryptionServices.h"
#include "core/utility/QelLogger.h"
#include "core/web/NativeWebDataRequestOperation.h"
#include "engine/net/DownloadHandlerBuffer.h"

#include <utility>

namespace qel {

LoadWebEncryptAssetBundleOperation::LoadWebEncryptAssetBundleOperation(
    const PackageBundle& bundle, DownloadFileOptions options,
    std::shared_ptr<IWebDecryptionServices> decryptionServices)
    : LoadWebAssetBundleOperation(bundle, std::move(options)), _decryptionServices(std::move(decryptionServices)) {}

void LoadWebEncryptAssetBundleOperation::InternalStart() { _steps = ESteps::CreateRequest; }

std::shared_ptr<engine::AssetBundle> LoadWebEncryptAssetBundleOperation::LoadEncryptedAssetBundle(
    std::vector<uint8_t> fileData) {
    WebDecryptFileInfo fileInfo;
    fileInfo.BundleName = _bundle.BundleName;
    fileInfo.FileLoadCRC = _bundle.NativeCRC;
    fileInfo.FileData = std::move(fileData);
    return _decryptionServices->LoadAssetBundle(fileInfo).AssetBundleResult;
}

void LoadWebEncryptAssetBundleOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CreateRequest: {
            if (!_decryptionServices) {
                const std::string error = "The IWebDecryptionServices is null !";
                QelLogger::Error(error);
                _steps = ESteps::Done;
                Fail(error);
                return;
            }
            if (_nativeWebDataRequestOp) RemoveChildOperation(_nativeWebDataRequestOp);
            // The manifest knows the size, so a larger response is refused rather than buffered.
            const uint64_t maxBytes = _bundle.FileSize > 0 ? static_cast<uint64_t>(_bundle.FileSize)
                                                           : engine::DownloadHandlerBuffer::MaxDefaultBytes;
            _nativeWebDataRequestOp = std::make_shared<NativeWebDataRequestOperation>(NextRequestURL(), 0, maxBytes);
            _nativeWebDataRequestOp->StartOperation();
            AddChildOperation(_nativeWebDataRequestOp);
            _steps = ESteps::CheckRequest;
            [[fallthrough]];
        }
        case ESteps::CheckRequest: {
            auto& request = *_nativeWebDataRequestOp;
            request.UpdateOperation();
            SetProgress(request.Progress());
            DownloadedBytes = request.DownloadedBytes();
            DownloadProgress = request.DownloadProgress();
            if (!request.IsDone()) return;
            if (request.Status() == EOperationStatus::Succeeded) {
                _steps = ESteps::Done;
                Result = LoadEncryptedAssetBundle(request.Result());
                if (!Result) {
                    Fail("Failed load encrypted AssetBundle !");
                    return;
                }
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            if (!CanTryAgain(request)) {
                _steps = ESteps::Done;
                Fail(request.Error());
                return;
            }
            _steps = ESteps::TryAgain;
            return;
        }
        case ESteps::TryAgain:
            if (TryAgainElapsed()) _steps = ESteps::CreateRequest;
            return;
    }
}

}  // namespace qel
