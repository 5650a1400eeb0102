#pragma once
// Deletes every file directly in the manifest folder except the
// application footprint (the last valid version goes too); sub-folders
// stay. Done in one update. Refers to the file system weakly. Main thread
// only.

#include "core/filesystem/FSClearCacheFilesOperation.h"

#include <functional>
#include <memory>
#include <string>

namespace qel {

class DefaultCacheFileSystem;

class ClearAllCacheManifestFilesOperation : public FSClearCacheFilesOperation {
public:
    explicit ClearAllCacheManifestFilesOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem);

    // Deletes each file (not sub-folder) directly in folder for which keep
    // is false; a missing folder is nothing to do. Empty on success, else
    // the first error's message (files deleted before it stay deleted).
    static std::string DeleteFolderFiles(const std::string& folder,
                                         const std::function<bool(const std::string& fileName)>& keep);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None = 0, ClearAllCacheFiles = 1, Done = 2 };

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
