#pragma once
// Start-up of the built-in file system: optionally reads the built-in
// version and copies that version's hash file and manifest into the
// cache's manifest folder (both copies checked against the built-in hash
// text, and kept through the cache's upgrade clear of this start), starts the unpack file system, then reads the
// catalog and records its bundles. Recording is the last action, so a
// failed start-up leaves no record. Refers to the file system weakly: the
// package owns both. Main thread only.

#include "core/filesystem/FSInitializeFileSystemOperation.h"

#include <memory>
#include <string>

namespace qel {

class CopyBuiltinFileOperation;
class DefaultBuiltinFileSystem;
class LoadBuiltinCatalogFileOperation;
class RequestBuiltinPackageHashOperation;
class RequestBuiltinPackageVersionOperation;

class BuiltinFSInitializeOperation : public FSInitializeFileSystemOperation {
public:
    explicit BuiltinFSInitializeOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps {
        None = 0,
        LoadBuiltinPackageVersion = 1,
        CopyBuiltinPackageHash = 2,
        CopyBuiltinPackageManifest = 3,
        InitUnpackFileSystem = 4,
        LoadCatalogFile = 5,
        Done = 6
    };
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultBuiltinFileSystem> _fileSystem;
    std::shared_ptr<RequestBuiltinPackageVersionOperation> _requestBuiltinPackageVersionOp;  // also in Children
    std::shared_ptr<RequestBuiltinPackageHashOperation> _requestBuiltinPackageHashOp;        // also in Children
    std::shared_ptr<CopyBuiltinFileOperation> _copyBuiltinHashFileOp;                        // also in Children
    std::shared_ptr<CopyBuiltinFileOperation> _copyBuiltinManifestFileOp;                    // also in Children
    std::shared_ptr<FSInitializeFileSystemOperation> _initUnpackFileSystemOp;                // also in Children
    std::shared_ptr<LoadBuiltinCatalogFileOperation> _loadBuiltinCatalogFileOp;              // also in Children
    std::string _packageVersion;    // written by LoadBuiltinPackageVersion
    std::string _hashCopyPath;      // written by CopyBuiltinPackageHash
    std::string _manifestCopyPath;  // written by CopyBuiltinPackageManifest
    ESteps _steps = ESteps::None;
};

}  // namespace qel
