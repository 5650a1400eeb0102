/*
 * Runs two child operations one after the other: the first fetches the hash for a package version,
 * the second uses that hash to load the manifest. InternalStart has to run first, because it
 * brings the version into the form both children receive. Each InternalUpdate drives the current
 * child by hand and passes on its error or, at the end, its manifest. The file system is held
 * weakly and locked only when a child is created, so its loss is noticed at those two points.
 */
#include "filesystems/webremote/WebRemoteFSLoadPackageManifestOperation.h"

#include "core/utility/PackageVersionRule.h"
#include "filesystems/webremote/DefaultWebRemoteFileSystem.h"
#include "filesystems/webremote/LoadWebPackageManifestOperation.h"
#include "filesystems/webremote/RequestWebPackageHashOperation.h"

#include <utility>

namespace qel {

WebRemoteFSLoadPackageManifestOperation::WebRemoteFSLoadPackageManifestOperation(
    const std::shared_ptr<DefaultWebRemoteFileSystem>& fileSystem, std::string packageVersion, int32_t timeout)
    : _fileSystem(fileSystem), _packageVersion(std::move(packageVersion)), _timeout(timeout) {}

// Leaves _steps alone, so a caller also has to set Done; otherwise the next InternalUpdate would
// enter the same step again.
void WebRemoteFSLoadPackageManifestOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void WebRemoteFSLoadPackageManifestOperation::InternalStart() {
    // The version names the hash and manifest files: one rule in every play mode.
    if (auto version = PackageVersionRule::Normalize(_packageVersion)) {
        _packageVersion = std::move(*version);
        _steps = ESteps::RequestWebPackageHash;
    } else {
        // With Done set here, InternalUpdate returns at once and no request is made for a rejected
        // version.
        _steps = ESteps::Done;
        // The quoted version is trimmed and cut to 128 characters, so a 500-character input adds
        // only its first 128 to the message, while a short one appears whole.
        Fail("Invalid package version : " + std::string(PackageVersionRule::Trim(_packageVersion).substr(0, 128)));
    }
}

void WebRemoteFSLoadPackageManifestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::RequestWebPackageHash: {
            // The child is created on the first pass; later updates find the pointer set and only
            // drive it on.
            if (!_requestWebPackageHashOp) {
                const auto fileSystem = _fileSystem.lock();
                if (!fileSystem) {
                    _steps = ESteps::Done;
                    Fail("The web remote file system is destroyed !");
                    return;
                }
                _requestWebPackageHashOp = std::make_shared<RequestWebPackageHashOperation>(
                    fileSystem->RemoteServices(), fileSystem->PackageName(), _packageVersion, _timeout);
                _requestWebPackageHashOp->StartOperation();
                AddChildOperation(_requestWebPackageHashOp);
            }
            _requestWebPackageHashOp->UpdateOperation();
            if (!_requestWebPackageHashOp->IsDone()) return;
            if (_requestWebPackageHashOp->Status() != EOperationStatus::Succeeded) {
                _steps = ESteps::Done;
                Fail(_requestWebPackageHashOp->Error());
                return;
            }
            _steps = ESteps::LoadWebPackageManifest;
            // The manifest load begins in the same update that finished the hash request.
            [[fallthrough]];
        }
        case ESteps::LoadWebPackageManifest: {
            if (!_loadWebPackageManifestOp) {
                const auto fileSystem = _fileSystem.lock();
                if (!fileSystem) {
                    _steps = ESteps::Done;
                    Fail("The web remote file system is destroyed !");
                    return;
                }
                // Takes the hash from the finished first child, which is why that child is kept
                // after its own step is over.
                _loadWebPackageManifestOp = std::make_shared<LoadWebPackageManifestOperation>(
                    fileSystem->ManifestServices(), fileSystem->RemoteServices(), fileSystem->PackageName(),
                    _packageVersion, _requestWebPackageHashOp->PackageHash, _timeout);
                _loadWebPackageManifestOp->StartOperation();
                AddChildOperation(_loadWebPackageManifestOp);
            }
            _loadWebPackageManifestOp->UpdateOperation();
            SetProgress(_loadWebPackageManifestOp->Progress());
            if (!_loadWebPackageManifestOp->IsDone()) return;
            // Set before the status is looked at, so success and failure both end the step
            // sequence.
            _steps = ESteps::Done;
            if (_loadWebPackageManifestOp->Status() != EOperationStatus::Succeeded) {
                Fail(_loadWebPackageManifestOp->Error());
                return;
            }
            Manifest = _loadWebPackageManifestOp->Manifest;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
