#include "filesystems/webremote/WebFSLoadAssetBundleOperationBase.h"

#include "core/filesystem/IFileSystem.h"
#include "engine/runtime/Log.h"
#include "filesystems/webremote/LoadWebAssetBundleOperation.h"
#include "filesystems/webremote/WebAssetBundleResult.h"

#include <utility>

namespace qel {

WebFSLoadAssetBundleOperationBase::WebFSLoadAssetBundleOperationBase(std::weak_ptr<IFileSystem> fileSystem,
                                                                     const PackageBundle& bundle)
    : _bundle(bundle), _bundleRecord(&bundle), _fileSystem(std::move(fileSystem)) {}

void WebFSLoadAssetBundleOperationBase::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void WebFSLoadAssetBundleOperationBase::InternalStart() { _steps = ESteps::LoadWebAssetBundle; }

void WebFSLoadAssetBundleOperationBase::InternalUpdate() {
    if (_steps != ESteps::LoadWebAssetBundle) return;
    // The caller gave up on this load (unload-all): the loader may be
    // waiting to retry, so stop it here rather than wait for it.
    if (AbortDownloadFile) {
        if (_loadWebAssetBundleOp) _loadWebAssetBundleOp->AbortOperation();
        _steps = ESteps::Done;
        Fail("Abort download file !");
        return;
    }
    const auto fileSystem = _fileSystem.lock();
    if (!fileSystem) {
        if (_loadWebAssetBundleOp) _loadWebAssetBundleOp->AbortOperation();
        _steps = ESteps::Done;
        Fail(std::string("The web file system is destroyed ! Can not load bundle : ") + _bundle.BundleName);
        return;
    }
    if (!_loadWebAssetBundleOp) {
        std::string error;
        _loadWebAssetBundleOp = CreateLoader(*fileSystem, error);
        if (!_loadWebAssetBundleOp) {
            _steps = ESteps::Done;
            Fail(std::move(error));
            return;
        }
        _loadWebAssetBundleOp->StartOperation();
        AddChildOperation(_loadWebAssetBundleOp);
    }
    auto& loader = *_loadWebAssetBundleOp;
    loader.UpdateOperation();
    DownloadProgress = loader.DownloadProgress;
    DownloadedBytes = loader.DownloadedBytes;
    SetProgress(loader.Progress());
    if (!loader.IsDone()) return;
    _steps = ESteps::Done;
    if (loader.Status() != EOperationStatus::Succeeded) {
        Fail(loader.Error());
        return;
    }
    if (!loader.Result) {
        Fail(std::string(OperationName()) + " loaded asset bundle is null !");
        return;
    }
    Result = std::make_shared<WebAssetBundleResult>(*fileSystem, *_bundleRecord, loader.Result, FileSystemName());
    SetStatus(EOperationStatus::Succeeded);
}

void WebFSLoadAssetBundleOperationBase::InternalWaitForAsyncComplete() {
    if (_steps == ESteps::Done) return;
    // Nobody will update the loader again: its transfer must not run on.
    if (_loadWebAssetBundleOp) _loadWebAssetBundleOp->AbortOperation();
    _steps = ESteps::Done;
    const std::string error = "WebGL platform not support sync load method !";
    Fail(error);
    engine::Log::Error(error);
}

}  // namespace qel
