/*
 * Runs and reports the on-demand download behind a cache bundle load. A derived load calls
 * UpdateDownload on each update until it stops returning Running; to stop early it calls
 * AbortDownload and then UpdateAbortedDownload until that returns true. All of them work on one
 * child operation, made by the first UpdateDownload.
 */
#include "filesystems/cache/CacheFSLoadBundleOperationBase.h"

#include "core/filesystem/DownloadFileOptions.h"
#include "core/filesystem/FSDownloadFileOperation.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <cstdint>
#include <limits>

namespace qel {

// The address of the caller's bundle is kept beside the copy, so that object must outlive this
// operation.
CacheFSLoadBundleOperationBase::CacheFSLoadBundleOperationBase(
    const std::shared_ptr<DefaultCacheFileSystem>& fileSystem, const PackageBundle& bundle)
    : _fileSystem(fileSystem), _bundle(bundle), _bundleRecord(&bundle) {}

CacheFSLoadBundleOperationBase::~CacheFSLoadBundleOperationBase() = default;

CacheFSLoadBundleOperationBase::EDownload CacheFSLoadBundleOperationBase::UpdateDownload(
    DefaultCacheFileSystem& fileSystem) {
    if (!_downloadFileOp) {
        // Retried without limit: a load waits for its bundle until it is cancelled.
        DownloadFileOptions options(std::numeric_limits<int32_t>::max());
        _downloadFileOp = fileSystem.DownloadFileAsync(_bundle, options);
        _downloadFileOp->StartOperation();
        AddChildOperation(_downloadFileOp);
    }
    if (IsWaitForAsyncComplete()) _downloadFileOp->WaitForAsyncComplete();
    _downloadFileOp->UpdateOperation();
    // Copied before the status is judged, so the last values show on a failure too.
    DownloadProgress = _downloadFileOp->DownloadProgress;
    DownloadedBytes = _downloadFileOp->DownloadedBytes;
    if (_downloadFileOp->Status() == EOperationStatus::Succeeded) return EDownload::Succeeded;
    if (_downloadFileOp->Status() == EOperationStatus::Failed) return EDownload::Failed;
    return EDownload::Running;
}

void CacheFSLoadBundleOperationBase::AbortDownload() {
    if (_downloadFileOp) _downloadFileOp->AbortOperation();
}

bool CacheFSLoadBundleOperationBase::UpdateAbortedDownload() {
    // A stop before the first UpdateDownload has no child to wait for.
    if (!_downloadFileOp) return true;
    if (IsWaitForAsyncComplete()) _downloadFileOp->WaitForAsyncComplete();
    _downloadFileOp->UpdateOperation();
    return _downloadFileOp->IsDone();
}

const std::string& CacheFSLoadBundleOperationBase::DownloadError() const {
    // A reference is returned, so the empty text must outlive the call.
    static const std::string none;
    return _downloadFileOp ? _downloadFileOp->Error() : none;
}

}  // namespace qel
