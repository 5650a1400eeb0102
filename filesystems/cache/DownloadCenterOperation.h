#pragma once
// The cache's download centre: one downloader per file hash, shared by
// every request for that file. Each update drives the downloaders, drops
// the finished ones, aborts the ones nobody holds any more, and starts
// waiting ones in insertion order within the concurrency and per-frame
// limits of the file system.
//
// Created by the start-up, owned by the file system and run by the
// scheduler for the life of the file system, which aborts it in OnDestroy
// (aborting every downloader). Never finishes by itself. Holds its
// downloaders strongly (map and children); refers back to the file system
// weakly (the file system owns it). Main thread only.

#include "core/manifest/PackageBundle.h"
#include "core/operations/AsyncOperationBase.h"
#include "core/utility/InsertionOrderedMap.h"

#include <memory>
#include <string>
#include <vector>

namespace qel {

class DefaultCacheFileSystem;
class NativeDownloadFileOperation;

class DownloadCenterOperation : public AsyncOperationBase {
public:
    explicit DownloadCenterOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem);
    ~DownloadCenterOperation() override;

    // The file's downloader with one more reference; a new one (Status None,
    // started by a later update) when none is in the map. Null once the file
    // system is gone.
    std::shared_ptr<NativeDownloadFileOperation> GetOrCreateDownloader(const PackageBundle& bundle,
                                                                       const std::string& url);

    // --- Observation ---
    std::shared_ptr<NativeDownloadFileOperation> FindDownloader(const std::string& fileHash) const;
    size_t DownloaderCount() const { return _downloaders.size(); }

protected:
    void InternalStart() override {}
    void InternalUpdate() override;

private:
    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;  // the owner; weak to break the cycle
    InsertionOrderedMap<std::string, std::shared_ptr<NativeDownloadFileOperation>> _downloaders;  // by FileHash
    std::vector<std::string> _removeList;                                   // scratch of one update
    std::vector<std::shared_ptr<NativeDownloadFileOperation>> _updateList;  // scratch: the map may change meanwhile
};

}  // namespace qel
