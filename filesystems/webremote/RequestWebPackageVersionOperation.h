#pragma once
// One request for the package's version file through the remote services:
// the main URL after an even number of failed requests of this kind, the
// fallback URL after an odd one; no retry inside the operation. The text
// is trimmed and must keep the package-version rule, as in every play
// mode. Owned by its parent; holds the services it was given. Main thread.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class IRemoteServices;
class NativeWebTextRequestOperation;

class RequestWebPackageVersionOperation : public AsyncOperationBase {
public:
    static constexpr const char* EventName = "RequestWebPackageVersionOperation";
    enum class ESteps { None = 0, RequestPackageVersion = 1, Done = 2 };

    RequestWebPackageVersionOperation(std::shared_ptr<IRemoteServices> remoteServices, std::string packageName,
                                      bool appendTimeTicks, int32_t timeout);

    std::string PackageVersion;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    std::string GetRequestURL(const std::string& fileName);
    void Fail(std::string error);  // status and error only

    std::shared_ptr<IRemoteServices> _remoteServices;
    std::string _packageName;
    bool _appendTimeTicks;
    int32_t _timeout;                                                  // seconds
    std::shared_ptr<NativeWebTextRequestOperation> _webTextRequestOp;  // also in Children
    int32_t _requestCount = 0;                                         // read at the start
    ESteps _steps = ESteps::None;
};

}  // namespace qel
