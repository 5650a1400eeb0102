#pragma once
// The web-server file system's version request: one
// RequestWebServerPackageVersionOperation. Refers to the file system
// weakly; owned by the caller. Main thread only.

#include "core/filesystem/FSRequestPackageVersionOperation.h"

#include <cstdint>
#include <memory>

namespace qel {

class DefaultWebServerFileSystem;
class RequestWebServerPackageVersionOperation;

class WebServerFSRequestPackageVersionOperation : public FSRequestPackageVersionOperation {
public:
    enum class ESteps { None = 0, RequestPackageVersion = 1, Done = 2 };

    WebServerFSRequestPackageVersionOperation(const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem,
                                              int32_t timeout);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    std::weak_ptr<DefaultWebServerFileSystem> _fileSystem;
    int32_t _timeout;
    std::shared_ptr<RequestWebServerPackageVersionOperation> _requestWebPackageVersionOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
