#pragma once
// Deletes the files directly in the manifest folder that neither the
// active manifest nor the rollback point needs. Kept: the application
// footprint; the active manifest's binary manifest and hash file; and the
// version that "LastValidPackageVersion.bytes" names (trimmed, when it
// keeps the package-version rule) with that file and its version's
// binary manifest and hash file, so activating a newer version whose
// download then fails never wipes the way back. Done in one update; fails
// without an active manifest. Refers to the file system weakly. Main
// thread only.

#include "core/filesystem/FSClearCacheFilesOperation.h"

#include <memory>

namespace qel {

class DefaultCacheFileSystem;
class PackageManifest;

class ClearUnusedCacheManifestFilesOperation : public FSClearCacheFilesOperation {
public:
    ClearUnusedCacheManifestFilesOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                           std::shared_ptr<const PackageManifest> manifest);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, CheckManifest = 1, ClearUnusedCacheFiles = 2, Done = 3 };

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;
    std::shared_ptr<const PackageManifest> _manifest;  // the active one; null when none
    ESteps _steps = ESteps::None;
};

}  // namespace qel
