#pragma once
// One request for the web package's version file, without any query
// suffix. The text is trimmed and must keep the package-version rule, as
// in every play mode. Refers to the file system weakly; owned by its
// parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultWebServerFileSystem;
class NativeWebTextRequestOperation;

class RequestWebServerPackageVersionOperation : public AsyncOperationBase {
public:
    enum class ESteps { None = 0, RequestPackageVersion = 1, Done = 2 };

    RequestWebServerPackageVersionOperation(const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem,
                                            int32_t timeout);

    std::string PackageVersion;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultWebServerFileSystem> _fileSystem;
    int32_t _timeout;                                                  // seconds
    std::shared_ptr<NativeWebTextRequestOperation> _webTextRequestOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
