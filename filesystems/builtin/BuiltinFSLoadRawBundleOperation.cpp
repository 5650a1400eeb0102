#include "filesystems/builtin/BuiltinFSLoadRawBundleOperation.h"

#include "core/manifest/PackageBundle.h"
#include "core/utility/QelLogger.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"

namespace qel {

BuiltinFSLoadRawBundleOperation::BuiltinFSLoadRawBundleOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem,
                                                                 const PackageBundle& bundle)
    : _filePath(fileSystem->GetBuiltinFileLoadPath(bundle)), _fileSize(bundle.FileSize) {}

void BuiltinFSLoadRawBundleOperation::InternalStart() {
    DownloadProgress = 1.0f;
    DownloadedBytes = _fileSize;
    _steps = ESteps::LoadBuiltinRawBundle;
}

void BuiltinFSLoadRawBundleOperation::InternalUpdate() {
    if (_steps != ESteps::LoadBuiltinRawBundle) return;
    _steps = ESteps::Done;
    const std::string error = "Can not load android builtin raw bundle file : " + _filePath;
    SetStatus(EOperationStatus::Failed);
    SetError(error);
    QelLogger::Error(error);
}

void BuiltinFSLoadRawBundleOperation::InternalWaitForAsyncComplete() {
    while (!ExecuteWhileDone()) {}
    _steps = ESteps::Done;
}

}  // namespace qel
