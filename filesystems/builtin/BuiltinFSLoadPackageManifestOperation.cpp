#include "filesystems/builtin/BuiltinFSLoadPackageManifestOperation.h"

#include "core/utility/PackageVersionRule.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"
#include "filesystems/builtin/LoadBuiltinPackageManifestOperation.h"
#include "filesystems/builtin/RequestBuiltinPackageHashOperation.h"

namespace qel {

BuiltinFSLoadPackageManifestOperation::BuiltinFSLoadPackageManifestOperation(
    std::shared_ptr<DefaultBuiltinFileSystem> fileSystem, std::string packageVersion)
    : _fileSystem(fileSystem), _packageVersion(std::move(packageVersion)) {}

void BuiltinFSLoadPackageManifestOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void BuiltinFSLoadPackageManifestOperation::InternalStart() { _steps = ESteps::RequestBuiltinPackageHash; }

void BuiltinFSLoadPackageManifestOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;
    const auto fileSystem = _fileSystem.lock();
    if (!fileSystem) return Fail("The builtin file system is destroyed !");

    if (_steps == ESteps::RequestBuiltinPackageHash) {
        if (!_requestBuiltinPackageHashOp) {
            // The version names the files read next.
            auto version = PackageVersionRule::Normalize(_packageVersion);
            if (!version)
                return Fail("Invalid package version : " +
                            std::string(PackageVersionRule::Trim(_packageVersion).substr(0, 128)));
            _packageVersion = std::move(*version);
            _requestBuiltinPackageHashOp =
                std::make_shared<RequestBuiltinPackageHashOperation>(fileSystem, _packageVersion);
            _requestBuiltinPackageHashOp->StartOperation();
            AddChildOperation(_requestBuiltinPackageHashOp);
        }
        _requestBuiltinPackageHashOp->UpdateOperation();
        if (!_requestBuiltinPackageHashOp->IsDone()) return;
        if (_requestBuiltinPackageHashOp->Status() != EOperationStatus::Succeeded)
            return Fail(_requestBuiltinPackageHashOp->Error());
        _steps = ESteps::LoadBuiltinPackageManifest;
    }

    if (_steps == ESteps::LoadBuiltinPackageManifest) {
        if (!_loadBuiltinPackageManifestOp) {
            _loadBuiltinPackageManifestOp = std::make_shared<LoadBuiltinPackageManifestOperation>(
                fileSystem, _packageVersion, _requestBuiltinPackageHashOp->PackageHash);
            _loadBuiltinPackageManifestOp->StartOperation();
            AddChildOperation(_loadBuiltinPackageManifestOp);
        }
        _loadBuiltinPackageManifestOp->UpdateOperation();
        SetProgress(_loadBuiltinPackageManifestOp->Progress());
        if (!_loadBuiltinPackageManifestOp->IsDone()) return;
        if (_loadBuiltinPackageManifestOp->Status() != EOperationStatus::Succeeded)
            return Fail(_loadBuiltinPackageManifestOp->Error());
        Manifest = _loadBuiltinPackageManifestOp->Manifest;
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Succeeded);
    }
}

}  // namespace qel
