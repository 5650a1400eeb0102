#pragma once
// One request for the hash file of a web package version, bounded by the
// hash-file limit. Refers to the file system weakly; owned by its parent.
// Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultWebServerFileSystem;
class NativeWebTextRequestOperation;

class RequestWebServerPackageHashOperation : public AsyncOperationBase {
public:
    enum class ESteps { None = 0, RequestPackageHash = 1, Done = 2 };

    RequestWebServerPackageHashOperation(const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem,
                                         std::string packageVersion, int32_t timeout);

    std::string PackageHash;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultWebServerFileSystem> _fileSystem;
    std::string _packageVersion;
    int32_t _timeout;                                                  // seconds
    std::shared_ptr<NativeWebTextRequestOperation> _webTextRequestOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
