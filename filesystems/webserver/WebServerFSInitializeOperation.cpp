/*
 * Brings the file system up by running a single child operation that loads its catalog, and takes
 * that child's outcome as its own. The child is created on the first update and driven by each
 * update until it is done.
 */
#include "filesystems/webserver/WebServerFSInitializeOperation.h"

#include "filesystems/webserver/DefaultWebServerFileSystem.h"
#include "filesystems/webserver/LoadWebServerCatalogFileOperation.h"

namespace qel {

WebServerFSInitializeOperation::WebServerFSInitializeOperation(
    const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem)
    : _fileSystem(fileSystem) {}

void WebServerFSInitializeOperation::InternalStart() { _steps = ESteps::LoadCatalogFile; }

void WebServerFSInitializeOperation::InternalUpdate() {
    if (_steps != ESteps::LoadCatalogFile) return;
    // Creating the child only once keeps its progress across updates. If the file system is
    // already gone, the operation ends here without a child.
    if (!_loadCatalogFileOp) {
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("The web server file system is destroyed !");
            return;
        }
        _loadCatalogFileOp = std::make_shared<LoadWebServerCatalogFileOperation>(fileSystem, CatalogTimeout);
        _loadCatalogFileOp->StartOperation();
        AddChildOperation(_loadCatalogFileOp);
    }
    _loadCatalogFileOp->UpdateOperation();
    SetProgress(_loadCatalogFileOp->Progress());
    if (!_loadCatalogFileOp->IsDone()) return;
    // Set on both outcomes, so a finished start-up is never driven again.
    _steps = ESteps::Done;
    if (_loadCatalogFileOp->Status() == EOperationStatus::Succeeded) {
        SetStatus(EOperationStatus::Succeeded);
    } else {
        SetStatus(EOperationStatus::Failed);
        SetError(_loadCatalogFileOp->Error());
    }
}

}  // namespace qel
