#pragma once
// The web-remote file system's version request: one
// RequestWebPackageVersionOperation. Refers to the file system weakly;
// owned by the caller. Main thread only.

#include "core/filesystem/FSRequestPackageVersionOperation.h"

#include <cstdint>
#include <memory>

namespace qel {

class DefaultWebRemoteFileSystem;
class RequestWebPackageVersionOperation;

class WebRemoteFSRequestPackageVersionOperation : public FSRequestPackageVersionOperation {
public:
    enum class ESteps { None = 0, RequestPackageVersion = 1, Done = 2 };

    WebRemoteFSRequestPackageVersionOperation(const std::shared_ptr<DefaultWebRemoteFileSystem>& fileSystem,
                                              bool appendTimeTicks, int32_t timeout);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    std::weak_ptr<DefaultWebRemoteFileSystem> _fileSystem;
    bool _appendTimeTicks;
    int32_t _timeout;
    std::shared_ptr<RequestWebPackageVersionOperation> _requestWebPackageVersionOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
