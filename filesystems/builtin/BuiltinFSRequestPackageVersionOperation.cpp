#include "filesystems/builtin/BuiltinFSRequestPackageVersionOperation.h"

#include "filesystems/builtin/DefaultBuiltinFileSystem.h"
#include "filesystems/builtin/RequestBuiltinPackageVersionOperation.h"

namespace qel {

BuiltinFSRequestPackageVersionOperation::BuiltinFSRequestPackageVersionOperation(
    std::shared_ptr<DefaultBuiltinFileSystem> fileSystem)
    : _fileSystem(fileSystem) {}

void BuiltinFSRequestPackageVersionOperation::InternalStart() { _steps = ESteps::RequestPackageVersion; }

void BuiltinFSRequestPackageVersionOperation::InternalUpdate() {
    if (_steps != ESteps::RequestPackageVersion) return;
    if (!_requestBuiltinPackageVersionOp) {
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("The builtin file system is destroyed !");
            return;
        }
        _requestBuiltinPackageVersionOp = std::make_shared<RequestBuiltinPackageVersionOperation>(fileSystem);
        _requestBuiltinPackageVersionOp->StartOperation();
        AddChildOperation(_requestBuiltinPackageVersionOp);
    }
    _requestBuiltinPackageVersionOp->UpdateOperation();
    if (!_requestBuiltinPackageVersionOp->IsDone()) return;
    _steps = ESteps::Done;
    if (_requestBuiltinPackageVersionOp->Status() == EOperationStatus::Succeeded) {
        PackageVersion = _requestBuiltinPackageVersionOp->PackageVersion;
        SetStatus(EOperationStatus::Succeeded);
    } else {
        SetStatus(EOperationStatus::Failed);
        SetError(_requestBuiltinPackageVersionOp->Error());
    }
}

}  // namespace qel
