#pragma once
// Reads the simulated build's binary manifest of one version, checks it
// against the hash text, then parses it (without restore services).
// Refers to the file system weakly; owned by its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class DefaultEditorFileSystem;
class DeserializeManifestOperation;
class PackageManifest;

class LoadEditorPackageManifestOperation : public AsyncOperationBase {
public:
    LoadEditorPackageManifestOperation(std::shared_ptr<DefaultEditorFileSystem> fileSystem, std::string packageVersion,
                                       std::string packageHash);
    ~LoadEditorPackageManifestOperation() override;

    std::shared_ptr<const PackageManifest> Manifest;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    std::string InternalGetDesc() const override;

private:
    enum class ESteps { None = 0, LoadFileData = 1, VerifyFileData = 2, LoadManifest = 3, Done = 4 };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultEditorFileSystem> _fileSystem;
    std::string _packageVersion;
    std::string _packageHash;
    std::vector<uint8_t> _fileData;                               // written by LoadFileData, handed to the parser
    std::shared_ptr<DeserializeManifestOperation> _deserializer;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
