/*
 * Loads a package manifest in two chained child operations, first the hash for the requested
 * version and then the manifest, which is given that hash. Each child is created on the first
 * update that reaches its step and polled on later ones. The version is normalized once, before
 * the first child exists, and both children receive the same normalized text. A failure in either
 * child ends the operation with that child's error.
 */
#include "filesystems/editor/EditorFSLoadPackageManifestOperation.h"

#include "core/utility/PackageVersionRule.h"
#include "filesystems/editor/DefaultEditorFileSystem.h"
#include "filesystems/editor/LoadEditorPackageHashOperation.h"
#include "filesystems/editor/LoadEditorPackageManifestOperation.h"

namespace qel {

EditorFSLoadPackageManifestOperation::EditorFSLoadPackageManifestOperation(
    std::shared_ptr<DefaultEditorFileSystem> fileSystem, std::string packageVersion)
    : _fileSystem(fileSystem), _packageVersion(std::move(packageVersion)) {}

void EditorFSLoadPackageManifestOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void EditorFSLoadPackageManifestOperation::InternalStart() { _steps = ESteps::LoadEditorPackageHash; }

void EditorFSLoadPackageManifestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::LoadEditorPackageHash: {
            if (!_loadEditorPackageHashOp) {
                // The file system is needed only to create a child, so it is locked there and not
                // on each update.
                const auto fileSystem = _fileSystem.lock();
                if (!fileSystem) return Fail("The editor file system is destroyed !");
                // The version names the files read next.
                auto version = PackageVersionRule::Normalize(_packageVersion);
                // The message quotes the trimmed input cut to MaxLength characters, so an overlong
                // version cannot swell the error text.
                if (!version)
                    return Fail(
                        "Invalid package version : " +
                        std::string(
                            PackageVersionRule::Trim(_packageVersion).substr(0, PackageVersionRule::MaxLength)));
                // Replaces the raw input for good, since the manifest step reads this member
                // again.
                _packageVersion = std::move(*version);
                _loadEditorPackageHashOp =
                    std::make_shared<LoadEditorPackageHashOperation>(fileSystem, _packageVersion);
                _loadEditorPackageHashOp->StartOperation();
                AddChildOperation(_loadEditorPackageHashOp);
            }
            _loadEditorPackageHashOp->UpdateOperation();
            if (!_loadEditorPackageHashOp->IsDone()) return;
            if (_loadEditorPackageHashOp->Status() != EOperationStatus::Succeeded)
                return Fail(_loadEditorPackageHashOp->Error());
            _steps = ESteps::LoadEditorPackageManifest;
            // Goes straight on, so the manifest load starts in the same update in which the hash
            // arrives.
            [[fallthrough]];
        }
        case ESteps::LoadEditorPackageManifest: {
            if (!_loadEditorPackageManifestOp) {
                const auto fileSystem = _fileSystem.lock();
                if (!fileSystem) return Fail("The editor file system is destroyed !");
                // The hash operation exists and has succeeded here, because this step is entered
                // only from the one above.
                _loadEditorPackageManifestOp = std::make_shared<LoadEditorPackageManifestOperation>(
                    fileSystem, _packageVersion, _loadEditorPackageHashOp->PackageHash);
                _loadEditorPackageManifestOp->StartOperation();
                AddChildOperation(_loadEditorPackageManifestOp);
            }
            _loadEditorPackageManifestOp->UpdateOperation();
            // Progress follows the manifest child alone; the hash step does not report any.
            SetProgress(_loadEditorPackageManifestOp->Progress());
            if (!_loadEditorPackageManifestOp->IsDone()) return;
            if (_loadEditorPackageManifestOp->Status() != EOperationStatus::Succeeded)
                return Fail(_loadEditorPackageManifestOp->Error());
            // Set before the status, so an operation seen as succeeded already carries its
            // manifest.
            Manifest = _loadEditorPackageManifestOp->Manifest;
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
