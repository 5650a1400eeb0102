#pragma once
// Start-up of the cache file system: notices an install over another
// application build and clears what the install-clear mode says, scans the
// bundle folder, verifies what it found (on the thread pool), then creates
// and schedules the download centre. Fails with a text when the bundle
// folder cannot be read or the install-clear mode is unknown; bad bundle
// folders are deleted, not reported. Refers to the file system weakly: the
// package owns both. Main thread only.

#include "core/filesystem/FSInitializeFileSystemOperation.h"

#include <memory>
#include <string>

namespace qel {

class ApplicationFootprint;
class DefaultCacheFileSystem;
class SearchCacheFilesOperation;
class VerifyCacheFilesOperation;

class CacheFSInitializeOperation : public FSInitializeFileSystemOperation {
public:
    explicit CacheFSInitializeOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None, CheckAppFootprint, SearchCacheFiles, VerifyCacheFiles, CreateDownloadCenter, Done };
    // Clears what the mode says and rewrites the footprint last; false with
    // an error text for a mode it does not know.
    bool ClearAfterUpgrade(DefaultCacheFileSystem& fileSystem, ApplicationFootprint& footprint, std::string& error);
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;
    std::shared_ptr<SearchCacheFilesOperation> _searchCacheFilesOp;  // also in Children
    std::shared_ptr<VerifyCacheFilesOperation> _verifyCacheFilesOp;  // also in Children
    ESteps _steps = ESteps::None;
};

}  // namespace qel
