#include "filesystems/builtin/BuiltinFSLoadAssetBundleOperation.h"

#include "core/manifest/PackageBundle.h"
#include "core/utility/QelLogger.h"
#include "engine/bundle/AssetBundle.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"
#include "filesystems/bundle/AssetBundleResult.h"

namespace qel {

BuiltinFSLoadAssetBundleOperation::BuiltinFSLoadAssetBundleOperation(
    std::shared_ptr<DefaultBuiltinFileSystem> fileSystem, const PackageBundle& bundle)
    : _fileSystem(std::move(fileSystem)), _bundle(&bundle) {}

void BuiltinFSLoadAssetBundleOperation::Fail(std::string error) {
    // The decryption stream may hold the file open; nothing will read it now.
    _managedStream.reset();
    _createRequest.reset();
    _assetBundle.reset();
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(error);
    QelLogger::Error(error);
}

void BuiltinFSLoadAssetBundleOperation::InternalStart() {
    DownloadProgress = 1.0f;
    DownloadedBytes = _bundle->FileSize;  // nothing is downloaded
    _steps = ESteps::LoadAssetBundle;
}

void BuiltinFSLoadAssetBundleOperation::InternalUpdate() {
    if (_steps == ESteps::LoadAssetBundle) {
        if (_bundle->Encrypted) {
            if (!_fileSystem->DecryptionServices()) return Fail("The IDecryptionServices is null !");
            DecryptResult result = IsWaitForAsyncComplete() ? _fileSystem->LoadEncryptedAssetBundle(*_bundle)
                                                            : _fileSystem->LoadEncryptedAssetBundleAsync(*_bundle);
            _assetBundle = std::move(result.AssetBundleResult);
            _createRequest = std::move(result.CreateRequest);
            _managedStream = std::move(result.ManagedStream);
        } else {
            const std::string path = _fileSystem->GetBuiltinFileLoadPath(*_bundle);
            if (path.empty()) return Fail("Failed to load builtin asset bundle file : " + _bundle->BundleName);
            if (IsWaitForAsyncComplete()) _assetBundle = engine::AssetBundle::LoadFromFile(path);
            else _createRequest = engine::AssetBundle::LoadFromFileAsync(path);
        }
        _steps = ESteps::CheckResult;
    }
    if (_steps == ESteps::CheckResult) {
        if (_createRequest) {
            if (IsWaitForAsyncComplete()) {
                QelLogger::Warning("Suspend the main thread to load native bundle.");
                _assetBundle = _createRequest->Bundle();  // the engine completes the request here
            } else {
                if (!_createRequest->IsDone()) return;
                _assetBundle = _createRequest->Bundle();
            }
            _createRequest.reset();
        }
        if (!_assetBundle) {
            return Fail(std::string(_bundle->Encrypted ? "Failed to load encrypted builtin asset bundle file : "
                                                       : "Failed to load builtin asset bundle file : ") +
                        _bundle->BundleName);
        }
        Result = std::make_shared<AssetBundleResult>(*_fileSystem, *_bundle, std::move(_assetBundle),
                                                     std::move(_managedStream));
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Succeeded);
    }
}

void BuiltinFSLoadAssetBundleOperation::InternalAbort() {
    // A request nobody polls again never makes its bundle; the stream it reads closes here.
    _createRequest.reset();
    _assetBundle.reset();
    _managedStream.reset();
}

void BuiltinFSLoadAssetBundleOperation::InternalWaitForAsyncComplete() {
    while (!ExecuteWhileDone()) {}
    _steps = ESteps::Done;
}

}  // namespace qel
