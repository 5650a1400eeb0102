/*
 * Obtains the package version through a single child operation that is created on the first
 * update, polled until it is done, and then has its version or its error copied into this
 * operation.
 */
#include "filesystems/editor/EditorFSRequestPackageVersionOperation.h"

#include "filesystems/editor/DefaultEditorFileSystem.h"
#include "filesystems/editor/LoadEditorPackageVersionOperation.h"

namespace qel {

EditorFSRequestPackageVersionOperation::EditorFSRequestPackageVersionOperation(
    std::shared_ptr<DefaultEditorFileSystem> fileSystem)
    : _fileSystem(fileSystem) {}

void EditorFSRequestPackageVersionOperation::InternalStart() { _steps = ESteps::LoadPackageVersion; }

void EditorFSRequestPackageVersionOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::LoadPackageVersion: {
            // Later updates skip this block and reuse the child, so the file system has to be
            // alive only on the first one.
            if (!_loadPackageVersionOp) {
                const auto fileSystem = _fileSystem.lock();
                if (!fileSystem) {
                    _steps = ESteps::Done;
                    SetStatus(EOperationStatus::Failed);
                    SetError("The editor file system is destroyed !");
                    return;
                }
                _loadPackageVersionOp = std::make_shared<LoadEditorPackageVersionOperation>(fileSystem);
                _loadPackageVersionOp->StartOperation();
                AddChildOperation(_loadPackageVersionOp);
            }
            _loadPackageVersionOp->UpdateOperation();
            if (!_loadPackageVersionOp->IsDone()) return;
            // Set ahead of both outcomes, so neither success nor failure is handled a second time.
            _steps = ESteps::Done;
            if (_loadPackageVersionOp->Status() == EOperationStatus::Succeeded) {
                // Filled in only on success and before the status changes; after a failure
                // PackageVersion is left as it was.
                PackageVersion = _loadPackageVersionOp->PackageVersion;
                SetStatus(EOperationStatus::Succeeded);
            } else {
                SetStatus(EOperationStatus::Failed);
                SetError(_loadPackageVersionOp->Error());
            }
            return;
        }
    }
}

}  // namespace qel
