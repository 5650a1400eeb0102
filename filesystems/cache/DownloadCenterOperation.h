#pragma once
// The cache's download centre: created by the start-up, owned by the file
// system and run by the scheduler for the life of the file system, which
// aborts it in OnDestroy. For now it only keeps its place: each update
// does nothing. Refers back to the file system weakly (the file system
// owns it). Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <memory>

namespace qel {

class DefaultCacheFileSystem;

class DownloadCenterOperation : public AsyncOperationBase {
public:
    explicit DownloadCenterOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem)
        : _fileSystem(fileSystem) {}

protected:
    void InternalStart() override {}
    void InternalUpdate() override {}

private:
    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;  // the owner; weak to break the cycle
};

}  // namespace qel
