#pragma once
// One request for the hash file of a package version through the remote
// services, main or fallback URL by this kind's failure count; no retry
// inside the operation. The body is bounded by the hash-file limit. Owned
// by its parent; holds the services it was given. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class IRemoteServices;
class NativeWebTextRequestOperation;

class RequestWebPackageHashOperation : public AsyncOperationBase {
public:
    static constexpr const char* EventName = "RequestWebPackageHashOperation";
    enum class ESteps { None = 0, RequestPackageHash = 1, Done = 2 };

    RequestWebPackageHashOperation(std::shared_ptr<IRemoteServices> remoteServices, std::string packageName,
                                   std::string packageVersion, int32_t timeout);

    std::string PackageHash;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    void Fail(std::string error);  // status and error only

    std::shared_ptr<IRemoteServices> _remoteServices;
    std::string _packageName;
    std::string _packageVersion;
    int32_t _timeout;                                                  // seconds
    std::shared_ptr<NativeWebTextRequestOperation> _webTextRequestOp;  // also in Children
    int32_t _requestCount = 0;                                         // read at the start
    ESteps _steps = ESteps::None;
};

}  // namespace qel
