#pragma once
// The cache's version request: runs one RequestRemotePackageVersionOperation
// and hands out its (trimmed, checked) version. Made unstarted by
// DefaultCacheFileSystem::RequestPackageVersionAsync; refers to the file
// system weakly. Main thread only.

#include "core/filesystem/FSRequestPackageVersionOperation.h"

#include <cstdint>
#include <memory>

namespace qel {

class DefaultCacheFileSystem;
class RequestRemotePackageVersionOperation;

class CacheFSRequestPackageVersionOperation : public FSRequestPackageVersionOperation {
public:
    CacheFSRequestPackageVersionOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem, bool appendTimeTicks,
                                          int32_t timeout);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, GetPackageVersion = 1, Done = 2 };

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;
    bool _appendTimeTicks;
    int32_t _timeout;
    std::shared_ptr<RequestRemotePackageVersionOperation> _requestRemotePackageVersionOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
