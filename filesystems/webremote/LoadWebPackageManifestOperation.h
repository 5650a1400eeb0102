#pragma once
// One request for the binary manifest of a package version through the
// remote services (main or fallback URL by this kind's failure count, the
// body bounded by the manifest format's largest file), checked against
// the hash file's text, then read step-wise under the frame budget; a
// manifest whose own version breaks the version rule is refused. Owned
// by its parent; holds the services it was given. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class DeserializeManifestOperation;
class IManifestRestoreServices;
class IRemoteServices;
class NativeWebDataRequestOperation;
class PackageManifest;

class LoadWebPackageManifestOperation : public AsyncOperationBase {
public:
    static constexpr const char* EventName = "LoadWebPackageManifestOperation";
    enum class ESteps { None = 0, RequestFileData = 1, VerifyFileData = 2, LoadManifest = 3, Done = 4 };

    LoadWebPackageManifestOperation(std::shared_ptr<IManifestRestoreServices> manifestServices,
                                    std::shared_ptr<IRemoteServices> remoteServices, std::string packageName,
                                    std::string packageVersion, std::string packageHash, int32_t timeout);

    std::shared_ptr<const PackageManifest> Manifest;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    std::string InternalGetDesc() const override;

private:
    void Fail(std::string error);  // status and error only

    std::shared_ptr<IManifestRestoreServices> _manifestServices;
    std::shared_ptr<IRemoteServices> _remoteServices;
    std::string _packageName;
    std::string _packageVersion;
    std::string _packageHash;
    int32_t _timeout;                                                  // seconds
    std::shared_ptr<NativeWebDataRequestOperation> _webDataRequestOp;  // also in Children
    std::shared_ptr<DeserializeManifestOperation> _deserializer;       // also in Children
    int32_t _requestCount = 0;                                         // read at the start
    ESteps _steps = ESteps::None;
};

}  // namespace qel
