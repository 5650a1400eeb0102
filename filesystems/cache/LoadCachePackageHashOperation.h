#pragma once
// Reads the version's cached hash file (at most the hash file bound) into
// PackageHash. Refers to the file system weakly; owned by its parent. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"

#include <memory>
#include <string>

namespace qel {

class DefaultCacheFileSystem;

class LoadCachePackageHashOperation : public AsyncOperationBase {
public:
    LoadCachePackageHashOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::string packageVersion);

    std::string PackageHash;  // written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, LoadPackageHash = 1, Done = 2 };

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;
    std::string _packageVersion;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
