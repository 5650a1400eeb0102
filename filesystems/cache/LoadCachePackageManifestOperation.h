#pragma once
// Reads the version's cached binary manifest (at most the manifest
// format's largest file), checks it against the hash text and parses it;
// a parsed manifest whose own version breaks the package-version rule is
// refused. Refers to the file system weakly; owned by its parent. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class DefaultCacheFileSystem;
class DeserializeManifestOperation;
class PackageManifest;

class LoadCachePackageManifestOperation : public AsyncOperationBase {
public:
    LoadCachePackageManifestOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::string packageVersion,
                                      std::string packageHash);

    std::shared_ptr<const PackageManifest> Manifest;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    std::string InternalGetDesc() const override;

private:
    enum class ESteps { None = 0, LoadFileData = 1, VerifyFileData = 2, LoadManifest = 3, Done = 4 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;
    std::string _packageVersion;
    std::string _packageHash;
    std::shared_ptr<DeserializeManifestOperation> _deserializer;  // also in Children
    std::vector<uint8_t> _fileData;                               // the file; handed to the parser
    ESteps _steps = ESteps::None;
};

}  // namespace qel
