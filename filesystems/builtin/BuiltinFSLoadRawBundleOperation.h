#pragma once
// The load of a raw file from inside the application package, which is
// never possible: raw files the catalog lists are served by the unpack
// file system, so this only fails, with the path named. Main thread only.

#include "core/filesystem/FSLoadBundleOperation.h"

#include <memory>
#include <string>

namespace qel {

class DefaultBuiltinFileSystem;
class PackageBundle;

class BuiltinFSLoadRawBundleOperation : public FSLoadBundleOperation {
public:
    BuiltinFSLoadRawBundleOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem, const PackageBundle& bundle);

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;

private:
    enum class ESteps { None = 0, LoadBuiltinRawBundle = 1, Done = 2 };

    std::string _filePath;  // the built-in path, for the error text
    int64_t _fileSize;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
