/*
 * Loads a package manifest in two child operations run one after the other: first the version's
 * hash, then the manifest, which is given that hash. InternalStart settles the version text that
 * both children use, and InternalUpdate moves _steps forward as each child finishes. A failure at
 * any point sets Done and passes on the error of the step that failed.
 */
#include "filesystems/webserver/WebServerFSLoadPackageManifestOperation.h"

#include "core/utility/PackageVersionRule.h"
#include "filesystems/webserver/DefaultWebServerFileSystem.h"
#include "filesystems/webserver/LoadWebServerPackageManifestOperation.h"
#include "filesystems/webserver/RequestWebServerPackageHashOperation.h"

#include <utility>

namespace qel {

WebServerFSLoadPackageManifestOperation::WebServerFSLoadPackageManifestOperation(
    const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem, std::string packageVersion, int32_t timeout)
    : _fileSystem(fileSystem), _packageVersion(std::move(packageVersion)), _timeout(timeout) {}

void WebServerFSLoadPackageManifestOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

// The normalized version replaces the caller's text, so both children name their files from the
// same string. A refused version ends at Done here, and InternalUpdate then returns without
// creating a child.
void WebServerFSLoadPackageManifestOperation::InternalStart() {
    if (auto version = PackageVersionRule::Normalize(_packageVersion)) {
        _packageVersion = std::move(*version);
        _steps = ESteps::RequestWebPackageHash;
    } else {
        _steps = ESteps::Done;
        // The refused text can be of any length, so the message quotes at most its first 128
        // characters after trimming: a 500-character version adds 128 to the prefix.
        Fail("Invalid package version : " + std::string(PackageVersionRule::Trim(_packageVersion).substr(0, 128)));
    }
}

void WebServerFSLoadPackageManifestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::RequestWebPackageHash: {
            if (!_requestWebPackageHashOp) {
                const auto fileSystem = _fileSystem.lock();
                if (!fileSystem) {
                    _steps = ESteps::Done;
                    Fail("The web server file system is destroyed !");
                    return;
                }
                _requestWebPackageHashOp =
                    std::make_shared<RequestWebServerPackageHashOperation>(fileSystem, _packageVersion, _timeout);
                _requestWebPackageHashOp->StartOperation();
                AddChildOperation(_requestWebPackageHashOp);
            }
            _requestWebPackageHashOp->UpdateOperation();
            // Progress is not forwarded during this step; only the manifest step below reports it.
            if (!_requestWebPackageHashOp->IsDone()) return;
            if (_requestWebPackageHashOp->Status() != EOperationStatus::Succeeded) {
                _steps = ESteps::Done;
                Fail(_requestWebPackageHashOp->Error());
                return;
            }
            _steps = ESteps::LoadWebPackageManifest;
            // Going straight on starts the manifest load in the same update that saw the hash
            // arrive, instead of waiting for the next one.
            [[fallthrough]];
        }
        case ESteps::LoadWebPackageManifest: {
            if (!_loadWebPackageManifestOp) {
                // Locked anew because the weak reference may have expired in the updates spent
                // waiting for the hash.
                const auto fileSystem = _fileSystem.lock();
                if (!fileSystem) {
                    _steps = ESteps::Done;
                    Fail("The web server file system is destroyed !");
                    return;
                }
                // The hash is read from the finished first child, so that pointer must be kept
                // until this point.
                _loadWebPackageManifestOp = std::make_shared<LoadWebServerPackageManifestOperation>(
                    fileSystem, _packageVersion, _requestWebPackageHashOp->PackageHash, _timeout);
                _loadWebPackageManifestOp->StartOperation();
                AddChildOperation(_loadWebPackageManifestOp);
            }
            _loadWebPackageManifestOp->UpdateOperation();
            SetProgress(_loadWebPackageManifestOp->Progress());
            if (!_loadWebPackageManifestOp->IsDone()) return;
            _steps = ESteps::Done;
            if (_loadWebPackageManifestOp->Status() != EOperationStatus::Succeeded) {
                Fail(_loadWebPackageManifestOp->Error());
                return;
            }
            // Manifest is assigned before the status turns to Succeeded, so whoever sees success
            // finds it set.
            Manifest = _loadWebPackageManifestOp->Manifest;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
