#pragma once
// Start-up verification: checks every bundle folder the scan found on the
// engine thread pool, records the good ones in the file system and deletes
// the bad ones. At most min(pool workers, pool I/O threads,
// FileVerifyMaxConcurrency) folders are in flight; results are collected
// every update whatever the frame budget, new work is launched only while
// the budget lasts. Each work item shares ownership of its element and
// copies the level, and reaches nothing else, so aborting or dropping this
// operation, or the file system, while items run is safe. A child of
// CacheFSInitializeOperation; main thread only, except VerifyingCacheFile.

#include "core/filesystem/EFileVerifyLevel.h"
#include "core/operations/AsyncOperationBase.h"
#include "filesystems/cache/EFileVerifyResult.h"
#include "filesystems/cache/VerifyFileElement.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qel {

class DefaultCacheFileSystem;

class VerifyCacheFilesOperation : public AsyncOperationBase {
public:
    VerifyCacheFilesOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                              std::vector<std::shared_ptr<VerifyFileElement>> elements);

    float GetProgress() const { return Progress(); }

    // Worker thread: checks one folder at the level; never throws, logs nothing.
    static EFileVerifyResult VerifyingCacheFile(VerifyFileElement& element, EFileVerifyLevel level);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None, InitVerify, UpdateVerify, Done };
    void CollectResults(DefaultCacheFileSystem& fileSystem);
    void LaunchVerification();
    void RecordVerifyFile(DefaultCacheFileSystem& fileSystem, const VerifyFileElement& element);

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;               // not owned: the package owns it
    EFileVerifyLevel _fileVerifyLevel;                               // copied at construction
    std::vector<std::shared_ptr<VerifyFileElement>> _waitingList;    // launched from the back
    std::vector<std::shared_ptr<VerifyFileElement>> _verifyingList;  // queued on the pool
    int32_t _verifyMaxNum = 1;
    int32_t _verifyTotalCount = 0;
    double _verifyStartTime = 0.0;  // informative only
    int32_t _succeedCount = 0;
    int32_t _failedCount = 0;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
