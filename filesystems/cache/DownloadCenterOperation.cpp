/*
 * Runs shared transfers in three passes per update: drive a snapshot of the downloaders, take the
 * ended ones out, then start waiting ones while slots are free. Requests enter through
 * GetOrCreateDownloader, which puts a new transfer in the map and among the children and counts
 * the caller in. That count links both halves, because the update aborts a downloader whose count
 * has dropped to zero.
 */
#include "filesystems/cache/DownloadCenterOperation.h"

#include "core/web/WebRequestUtility.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/NativeDownloadLocalFileOperation.h"
#include "filesystems/cache/NativeDownloadNormalFileOperation.h"
#include "filesystems/cache/NativeDownloadResumeFileOperation.h"

#include <algorithm>
#include <cstdint>

namespace qel {

namespace {
// A reservation made up front, not a limit: no code here refuses a downloader beyond it.
constexpr size_t Capacity = 1000;
}

DownloadCenterOperation::DownloadCenterOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem)
    : _fileSystem(fileSystem) {
    _downloaders.reserve(Capacity);
    _removeList.reserve(Capacity);
}

DownloadCenterOperation::~DownloadCenterOperation() = default;

void DownloadCenterOperation::InternalUpdate() {
    if (_fileSystem.expired()) {
        // Dropped without OnDestroy: nobody would start or promote these
        // transfers, so end them (and us) as OnDestroy would.
        AbortOperation();
        return;
    }
    _removeList.clear();
    _updateList.clear();
    // The copies are strong, so a downloader survives its own UpdateOperation even if that leads
    // to GetOrCreateDownloader erasing it from the map.
    for (const auto& [hash, downloader] : _downloaders) _updateList.push_back(downloader);
    for (const auto& downloader : _updateList) {
        downloader->UpdateOperation();
        if (downloader->IsDone()) {
            _removeList.push_back(downloader->Bundle().FileHash);
        } else if (downloader->RefCount() <= 0) {
            // Listed in the same pass as the abort, so the hash is free again after this update
            // and not one update later.
            _removeList.push_back(downloader->Bundle().FileHash);
            downloader->AbortOperation();
        }
    }
    // Without this the snapshot would keep removed downloaders alive until the next update.
    _updateList.clear();

    for (const auto& hash : _removeList) {
        const auto* found = _downloaders.Find(hash);
        // Everything listed is done; one that is not took the hash since (GetOrCreateDownloader).
        if (!found || !(*found)->IsDone()) continue;
        // Kept alive here while it is finalised and let go.
        const std::shared_ptr<NativeDownloadFileOperation> downloader = *found;
        _downloaders.Erase(hash);
        RemoveChildOperation(downloader);
    }

    // The check at the top kept no lock, so the file system may have gone while the downloaders
    // ran.
    const auto fileSystem = _fileSystem.lock();
    if (!fileSystem) return;
    int32_t running = 0;
    for (const auto& [hash, downloader] : _downloaders)
        if (downloader->Status() != EOperationStatus::None) ++running;
    if (static_cast<size_t>(running) == _downloaders.size()) return;
    // Can be negative when the limit is now lower than the number already running; nothing is
    // started then and running transfers continue.
    const int64_t free = static_cast<int64_t>(fileSystem->DownloadMaxConcurrency()) - running;
    if (free <= 0) return;
    // With a limit of 10, 8 running and 5 allowed per frame, free is 2 and two downloaders start;
    // with 1 running, free is 9 and five start.
    int64_t n = std::min<int64_t>(free, fileSystem->DownloadMaxRequestPerFrame());
    for (const auto& [hash, downloader] : _downloaders) {
        if (downloader->Status() != EOperationStatus::None) continue;
        downloader->StartOperation();
        if (--n <= 0) break;
    }
}

std::shared_ptr<NativeDownloadFileOperation> DownloadCenterOperation::GetOrCreateDownloader(const PackageBundle& bundle,
                                                                                            const std::string& url) {
    std::shared_ptr<NativeDownloadFileOperation> downloader;
    // A request that joins an existing downloader keeps that one's URL; the url passed in matters
    // for a new transfer alone.
    if (const auto* found = _downloaders.Find(bundle.FileHash)) {
        downloader = *found;
        if (downloader->IsDone()) {
            // Finished in a holder's update and not yet removed by ours: its
            // outcome belongs to the earlier attempt, so this one gets a new transfer.
            _downloaders.Erase(bundle.FileHash);
            RemoveChildOperation(downloader);
            downloader.reset();
        }
    }
    if (!downloader) {
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) return nullptr;
        // The local test comes first, so size plays no part for local files. Otherwise, with a
        // minimum of 1000, a bundle of 999 bytes gets the normal transfer and one of 1000 the
        // resumable one.
        if (WebRequestUtility::IsLocalFileRequest(url))
            downloader = std::make_shared<NativeDownloadLocalFileOperation>(fileSystem, bundle, url);
        else if (bundle.FileSize < fileSystem->ResumeDownloadMinimumSize())
            downloader = std::make_shared<NativeDownloadNormalFileOperation>(fileSystem, bundle, url);
        else downloader = std::make_shared<NativeDownloadResumeFileOperation>(fileSystem, bundle, url);
        downloader->SetPackageName(PackageName());
        AddChildOperation(downloader);
        _downloaders.TryEmplace(bundle.FileHash, downloader);
    }
    // Counted before the caller sees it, since an update that finds a count of zero aborts the
    // transfer. The caller owes one Release for giving up early.
    downloader->Reference();
    return downloader;
}

// Adds no reference: the returned pointer keeps the object alive but does not stop the centre from
// aborting the transfer.
std::shared_ptr<NativeDownloadFileOperation> DownloadCenterOperation::FindDownloader(
    const std::string& fileHash) const {
    const auto* found = _downloaders.Find(fileHash);
    return found ? *found : nullptr;
}

}  // namespace qel
