/*
 * Moves elements through two lists: from waiting to verifying when the pool accepts their work
 * item, and out of verifying once their Result is no longer 0. Workers write to their own element,
 * while the lists, the counters and the file system's records change in InternalUpdate and the
 * methods it calls. An element ends as a record or as a deleted folder, and bad folders do not
 * fail the operation. An update collects before it launches, so slots freed by finished items can
 * be filled again at once.
 */
#include "filesystems/cache/VerifyCacheFilesOperation.h"

#include "core/operations/OperationSystem.h"
#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"
#include "engine/runtime/Time.h"
#include "engine/threads/ThreadPool.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/FileVerifyHelper.h"
#include "filesystems/cache/RecordFileElement.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

namespace qel {

namespace {

constexpr int64_t InfoFileSize = 12;

// Missing and Error both fail a folder but give different results: a "not existed" value for the
// file concerned, or Exception.
enum class FileState { Missing, Regular, Error };

// lstat: a link is not one of our files, whatever it points to.
FileState StatFile(const std::string& path, int64_t* size) {
    struct stat info {};
    // ENOTDIR means a parent in the path is not a folder, so the file cannot exist. Other
    // failures, such as EACCES, leave that open and count as Error.
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Error;
    // Returns before size is written, so the caller's initial value stays for anything but a
    // regular file.
    if (!S_ISREG(info.st_mode)) return FileState::Missing;
    if (size) *size = info.st_size;
    return FileState::Regular;
}

// The work item. It owns its element; when the pool drops it unrun (at
// shutdown) the publisher still gives the element a result, so nothing
// waits on it forever. Armed only once the pool took the item: a refused
// item goes back to the waiting list with no result.
struct Publisher {
    explicit Publisher(std::shared_ptr<VerifyFileElement> e) : element(std::move(e)) {}
    ~Publisher() {
        if (!armed.load(std::memory_order_acquire)) return;
        int32_t pending = 0;
        // The exchange expects 0, so a result the worker has already stored is kept.
        element->Result.compare_exchange_strong(pending, static_cast<int32_t>(EFileVerifyResult::Exception),
                                                std::memory_order_release);
    }
    std::shared_ptr<VerifyFileElement> element;
    std::atomic<bool> armed{false};
};

// Copies of the item share one Publisher, whose destructor runs once, after the last copy and the
// launcher's own pointer are gone.
struct VerifyItem {
    std::shared_ptr<Publisher> publisher;
    EFileVerifyLevel level;

    void operator()() const {
        VerifyFileElement& element = *publisher->element;
        const EFileVerifyResult result = VerifyCacheFilesOperation::VerifyingCacheFile(element, level);
        // Release: DataFileCRC and DataFileSize are visible before Result.
        element.Result.store(static_cast<int32_t>(result), std::memory_order_release);
    }
};

}  // namespace

VerifyCacheFilesOperation::VerifyCacheFilesOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                                     std::vector<std::shared_ptr<VerifyFileElement>> elements)
    : _fileSystem(fileSystem), _fileVerifyLevel(fileSystem->FileVerifyLevel()), _waitingList(std::move(elements)) {}

void VerifyCacheFilesOperation::InternalStart() {
    _steps = ESteps::InitVerify;
    _verifyStartTime = engine::Time::RealtimeSinceStartup();
}

void VerifyCacheFilesOperation::InternalUpdate() {
    // Holds the file system for the whole update, because the calls below use it by reference.
    const auto fileSystem = _fileSystem.lock();
    if (!fileSystem) {
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Failed);
        SetError("The cache file system is destroyed !");
        return;
    }

    switch (_steps) {
        case ESteps::InitVerify: {
            // Taken before the first launch, since launching shrinks the waiting list.
            _verifyTotalCount = static_cast<int32_t>(_waitingList.size());
            int32_t workerThreads = 0;
            int32_t ioThreads = 0;
            engine::ThreadPool::GetMaxThreads(workerThreads, ioThreads);
            // The smallest limit wins: 8 workers, 4 I/O threads and a setting of 32 give 4. A
            // limit of 0 would let nothing launch and the operation would never end, hence the
            // minimum of 1.
            _verifyMaxNum = std::min(std::min(workerThreads, ioThreads), fileSystem->FileVerifyMaxConcurrency());
            if (_verifyMaxNum <= 0) _verifyMaxNum = 1;
            _verifyingList.reserve(static_cast<size_t>(_verifyMaxNum));
            _steps = ESteps::UpdateVerify;
            [[fallthrough]];
        }
        case ESteps::UpdateVerify:
            CollectResults(*fileSystem);
            SetProgress(_verifyTotalCount == 0
                            ? 1.0f
                            : static_cast<float>(_succeedCount + _failedCount) / static_cast<float>(_verifyTotalCount));
            // The waiting list empties as soon as the last item is queued, when results are still
            // due, so both lists must be empty.
            if (_waitingList.empty() && _verifyingList.empty()) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            LaunchVerification();
            break;
        case ESteps::None:
        case ESteps::Done: break;
    }
}

void VerifyCacheFilesOperation::CollectResults(DefaultCacheFileSystem& fileSystem) {
    // Walks backwards so that an erase shifts only entries already visited. With three entries i
    // takes 2, 1, 0, and the test before the decrement stops the unsigned index from wrapping.
    for (size_t i = _verifyingList.size(); i-- > 0;) {
        const auto& element = _verifyingList[i];
        if (element->Result.load(std::memory_order_acquire) == 0) continue;
        const auto done = element;  // keep it alive past the erase
        _verifyingList.erase(_verifyingList.begin() + static_cast<std::ptrdiff_t>(i));
        RecordVerifyFile(fileSystem, *done);
    }
}

void VerifyCacheFilesOperation::LaunchVerification() {
    while (!_waitingList.empty()) {
        if (OperationSystem::IsBusy()) break;
        if (static_cast<int32_t>(_verifyingList.size()) >= _verifyMaxNum) break;
        const auto element = _waitingList.back();
        // Kept here until armed, so arming never touches a finished item.
        const auto publisher = std::make_shared<Publisher>(element);
        // On refusal the element stays at the back of the waiting list with Result still 0, and
        // the next update tries it again.
        if (!engine::ThreadPool::QueueUserWorkItem(VerifyItem{publisher, _fileVerifyLevel})) {
            QelLogger::Warning("The thread pool is failed queued.");
            break;
        }
        publisher->armed.store(true, std::memory_order_release);
        _verifyingList.push_back(element);
        _waitingList.pop_back();
    }
}

void VerifyCacheFilesOperation::RecordVerifyFile(DefaultCacheFileSystem& fileSystem, const VerifyFileElement& element) {
    const int32_t result = element.Result.load(std::memory_order_acquire);
    if (result == static_cast<int32_t>(EFileVerifyResult::Succeeded)) {
        ++_succeedCount;
        // At Low nothing was read: the record carries CRC and size 0.
        fileSystem.RecordBundleFile(
            element.BundleGUID(), RecordFileElement(element.InfoFilePath(), element.DataFilePath(), element.DataFileCRC,
                                                    element.DataFileSize));
    } else {
        // Each collected element raises exactly one of the two counters, so their sum reaches the
        // total and progress ends at 1.
        ++_failedCount;
        QelLogger::Warning(StringUtility::Format("Failed to verify file {0} and delete files : {1}",
                                                 std::to_string(result), element.FileRootPath()));
        element.DeleteFiles();
    }
}

EFileVerifyResult VerifyCacheFilesOperation::VerifyingCacheFile(VerifyFileElement& element, EFileVerifyLevel level) {
    try {
        int64_t infoSize = 0;
        const FileState info = StatFile(element.InfoFilePath(), &infoSize);
        if (info == FileState::Error) return EFileVerifyResult::Exception;
        if (info == FileState::Missing) return EFileVerifyResult::InfoFileNotExisted;
        // Low asks only whether both files exist; the record's size and content are not looked at.
        if (level == EFileVerifyLevel::Low) {
            const FileState data = StatFile(element.DataFilePath(), nullptr);
            if (data == FileState::Error) return EFileVerifyResult::Exception;
            return data == FileState::Missing ? EFileVerifyResult::DataFileNotExisted : EFileVerifyResult::Succeeded;
        }
        // The writer makes records of exactly this size; any other is not ours.
        if (infoSize != InfoFileSize) return EFileVerifyResult::Exception;
        uint32_t crc = 0;
        int64_t size = 0;
        // Read into locals first, so the element's fields change only when the read did not throw.
        DefaultCacheFileSystem::ReadBundleInfoFile(element.InfoFilePath(), crc, size);
        element.DataFileCRC = crc;
        element.DataFileSize = size;
        return FileVerifyHelper::FileVerify(element.DataFilePath(), size, crc, level);
    } catch (...) {
        return EFileVerifyResult::Exception;
    }
}

}  // namespace qel
