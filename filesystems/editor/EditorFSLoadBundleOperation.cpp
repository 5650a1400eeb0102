/*
 * Loads one bundle for the editor simulation by walking from a presence check, through a child
 * download if the bundle is missing, to building the result. InternalUpdate loops while steps
 * finish and returns when it has to wait for the child or for a simulated frame. Download progress
 * is copied from the child on each pass, so callers read it from this operation. An abort request
 * moves to a step of its own, which lets the child come to an end before the load fails.
 */
#include "filesystems/editor/EditorFSLoadBundleOperation.h"

#include "core/filesystem/DownloadFileOptions.h"
#include "core/filesystem/FSDownloadFileOperation.h"
#include "core/utility/QelLogger.h"
#include "filesystems/bundle/VirtualBundleResult.h"
#include "filesystems/editor/DefaultEditorFileSystem.h"

#include <limits>

namespace qel {

// The address of the argument is kept and dereferenced only when the load ends, possibly many
// updates later, so the caller must not pass a temporary.
EditorFSLoadBundleOperation::EditorFSLoadBundleOperation(const std::shared_ptr<DefaultEditorFileSystem>& fileSystem,
                                                         const PackageBundle& bundle)
    : _fileSystem(fileSystem), _bundle(bundle), _bundleRecord(&bundle) {}

EditorFSLoadBundleOperation::~EditorFSLoadBundleOperation() = default;

void EditorFSLoadBundleOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void EditorFSLoadBundleOperation::InternalStart() {
    _steps = ESteps::CheckExist;
    // If the file system is already gone the delay stays 0, and the first update reports the
    // failure.
    if (const auto fileSystem = _fileSystem.lock()) _asyncSimulateFrame = fileSystem->GetAsyncSimulateFrame();
}

void EditorFSLoadBundleOperation::InternalUpdate() {
    // A step that finishes goes on into the next one in the same update.
    for (;;) {
        if (_steps == ESteps::None || _steps == ESteps::Done) return;
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) return Fail("The editor file system is destroyed !");
        switch (_steps) {
            case ESteps::None:
            case ESteps::Done: return;

            case ESteps::CheckExist:
                if (fileSystem->Exists(_bundle)) {
                    // Nothing is transferred for a bundle that is present, yet it reports as fully
                    // downloaded with its whole file size.
                    DownloadProgress = 1.0f;
                    DownloadedBytes = _bundle.FileSize;
                    _steps = ESteps::LoadAssetBundle;
                } else {
                    _steps = ESteps::DownloadFile;
                }
                break;

            case ESteps::DownloadFile:
                // The flag is read only in this step, so setting it once the download has
                // succeeded has no effect. Set before the first pass, it ends the load without
                // creating a download.
                if (AbortDownloadFile) {
                    if (_downloadFileOp) _downloadFileOp->AbortOperation();
                    _steps = ESteps::AbortDownload;
                    break;
                }
                if (!_downloadFileOp) {
                    // Retried without limit: a load waits for its bundle until it is cancelled.
                    DownloadFileOptions options(std::numeric_limits<int32_t>::max());
                    _downloadFileOp = fileSystem->DownloadFileAsync(_bundle, options);
                    _downloadFileOp->StartOperation();
                    AddChildOperation(_downloadFileOp);
                }
                // The download gives up at its first failure under a blocking wait, whatever its
                // retry count, so the load then fails below instead of looping forever.
                if (IsWaitForAsyncComplete()) _downloadFileOp->WaitForAsyncComplete();
                _downloadFileOp->UpdateOperation();
                DownloadProgress = _downloadFileOp->DownloadProgress;
                DownloadedBytes = _downloadFileOp->DownloadedBytes;
                if (_downloadFileOp->Status() == EOperationStatus::Succeeded) {
                    _steps = ESteps::LoadAssetBundle;
                    break;
                }
                if (_downloadFileOp->Status() == EOperationStatus::Failed) return Fail(_downloadFileOp->Error());
                return;

            case ESteps::AbortDownload:
                if (_downloadFileOp) {
                    if (IsWaitForAsyncComplete()) _downloadFileOp->WaitForAsyncComplete();
                    _downloadFileOp->UpdateOperation();
                    if (!_downloadFileOp->IsDone()) return;
                }
                // The load fails with this message whatever the outcome of the child was.
                return Fail("Abort download file !");

            case ESteps::LoadAssetBundle:
                if (!IsWaitForAsyncComplete()) {
                    // A drawn delay of 3 makes three updates return here, counting down to 0, and
                    // the fourth builds the result; a delay of 0 builds it in the same update.
                    if (_asyncSimulateFrame > 0) {
                        --_asyncSimulateFrame;
                        return;
                    }
                } else if (fileSystem->VirtualWebGLMode()) {
                    const std::string error = "Virtual WebGL Mode only support asyn load method !";
                    QelLogger::Error(error);
                    return Fail(error);
                }
                // The result refers to the file system and the manifest record;
                // the bundle loader's bundle info keeps both alive.
                Result = std::make_shared<VirtualBundleResult>(*fileSystem, *_bundleRecord);
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
                return;

            case ESteps::CheckResult: return;  // never entered: the result is ready at once
        }
    }
}

void EditorFSLoadBundleOperation::InternalWaitForAsyncComplete() {
    // This loop can end without frames passing because the steps hand the wait on to their child
    // and skip the simulated delay.
    while (!ExecuteWhileDone()) {}
    _steps = ESteps::Done;
}

}  // namespace qel
