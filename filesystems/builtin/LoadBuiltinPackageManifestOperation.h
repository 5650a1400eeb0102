#pragma once
// Reads the built-in binary manifest of one version (either way, see
// BuiltinFileReader), checks it against the hash text, then parses it.
// Refers to the file system weakly; owned by its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"
#include "filesystems/builtin/BuiltinFileReader.h"

#include <memory>
#include <string>

namespace qel {

class DefaultBuiltinFileSystem;
class DeserializeManifestOperation;
class ManifestDataVerifier;
class PackageManifest;

class LoadBuiltinPackageManifestOperation : public AsyncOperationBase {
public:
    LoadBuiltinPackageManifestOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem,
                                        std::string packageVersion, std::string packageHash);
    ~LoadBuiltinPackageManifestOperation() override;

    std::shared_ptr<const PackageManifest> Manifest;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    std::string InternalGetDesc() const override;

private:
    enum class ESteps {
        None = 0,
        TryLoadFileData = 1,
        RequestFileData = 2,
        VerifyFileData = 3,
        LoadManifest = 4,
        Done = 5
    };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultBuiltinFileSystem> _fileSystem;
    std::string _packageVersion;
    std::string _packageHash;
    std::shared_ptr<DeserializeManifestOperation> _deserializer;  // also in Children
    BuiltinFileReader _fileData;                                  // the read, either way; its request is in Children
    std::unique_ptr<ManifestDataVerifier> _verifier;              // the hash check while it spans updates
    ESteps _steps = ESteps::None;
};

}  // namespace qel
