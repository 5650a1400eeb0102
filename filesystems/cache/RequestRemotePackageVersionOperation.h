#pragma once
// One request for the package's version file on the content server: the
// main URL after an even number of failed requests of this kind, the
// fallback URL after an odd one; no retry inside the operation. The text
// is trimmed and must keep the package-version rule before it is handed
// out. Refers to the file system weakly (the package owns both); owned by
// its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DefaultCacheFileSystem;
class NativeWebTextRequestOperation;

class RequestRemotePackageVersionOperation : public AsyncOperationBase {
public:
    static constexpr const char* EventName = "RequestRemotePackageVersionOperation";

    RequestRemotePackageVersionOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem, bool appendTimeTicks,
                                         int32_t timeout);

    std::string PackageVersion;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, RequestPackageVersion = 1, Done = 2 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;
    bool _appendTimeTicks;
    int32_t _timeout;                                                  // seconds
    std::shared_ptr<NativeWebTextRequestOperation> _webTextRequestOp;  // also in Children
    int32_t _requestCount = 0;                                         // read at the start
    ESteps _steps = ESteps::None;
};

}  // namespace qel
