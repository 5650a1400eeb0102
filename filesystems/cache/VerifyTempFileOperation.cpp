#include "filesystems/cache/VerifyTempFileOperation.h"

#include "core/filesystem/EFileVerifyLevel.h"
#include "core/utility/StringUtility.h"
#include "engine/threads/ThreadPool.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/FileVerifyHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace qel {

namespace {

namespace fs = std::filesystem;

TempFileElement::Identity IdentityOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Moves the temp file into its bundle folder under a name the start-up
// never takes for data ("__data*") or a record: from here on the file is
// this job's alone, even when a new download of the same bundle starts at
// the temp name meanwhile. A crash leaves a folder without __data or
// __info, which the next start-up deletes. Empty when it could not move.
std::string ClaimTempFile(const TempFileElement& element, std::string& error) {
    static std::atomic<uint64_t> counter{0};
    const fs::path folder = fs::path(element.DataFilePath()).parent_path();
    const std::string& temp = element.TempFilePath();
    bool created = false;
    try {
        struct stat st {};
        if (::lstat(temp.c_str(), &st) != 0)
            throw std::system_error(errno, std::generic_category(), "Could not find " + temp);
        if (!element.TempFileIdentity || !(*element.TempFileIdentity == IdentityOf(st)))
            throw std::runtime_error(temp + " was replaced after its download");
        const std::string claimed = (folder / ("__claim.tmp" + std::to_string(::getpid()) + "-" +
                                               std::to_string(counter.fetch_add(1, std::memory_order_relaxed))))
                                        .string();
        // Another job of the bundle may remove the folder while it is empty
        // (after its own failed verification): it is made again.
        for (int attempt = 0;; ++attempt) {
            created = fs::create_directories(folder) || created;
            if (::rename(temp.c_str(), claimed.c_str()) == 0) return claimed;
            const int failure = errno;
            if (failure != ENOENT || attempt == 3 || ::lstat(temp.c_str(), &st) != 0)
                throw std::system_error(failure, std::generic_category(), "Could not move " + temp + " to " + claimed);
        }
    } catch (const std::exception& e) {
        error = e.what();
        if (created) ::rmdir(folder.c_str());  // only when still empty
        return {};
    }
}

void VerifyInThread(TempFileElement& element) {
    std::string claimError;
    std::string claimed = element.Promotes() ? ClaimTempFile(element, claimError) : std::string{};
    const std::string& path = claimed.empty() ? element.TempFilePath() : claimed;
    // Temporary files are always checked in full, whatever the cache's level.
    const EFileVerifyResult result =
        FileVerifyHelper::FileVerify(path, element.TempFileSize(), element.TempFileCRC(), EFileVerifyLevel::High);
    if (result == EFileVerifyResult::Succeeded && element.Promotes()) {
        // The whole promotion with its syncs runs here, off the main thread:
        // each sync may wait behind the other transfers' disk writes.
        if (claimed.empty()) {
            element.PromoteError = claimError;
        } else {
            try {
                DefaultCacheFileSystem::PromoteBundleFile(claimed, element.DataFilePath(), element.InfoFilePath(),
                                                          element.TempFileCRC(), element.TempFileSize());
                claimed.clear();
            } catch (const std::exception& e) {
                element.PromoteError = e.what();
            }
        }
    } else if (result == EFileVerifyResult::Succeeded) {
        // Flushed here, so the sync of a promotion done elsewhere finds the data on disk.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fdatasync(fd);
            ::close(fd);
        }
    }
    if (!claimed.empty()) {
        // Not promoted: no temp file outlives the job. An emptied folder goes too.
        ::unlink(claimed.c_str());
        ::rmdir(fs::path(claimed).parent_path().c_str());
    }
    element.Result.store(static_cast<int32_t>(result), std::memory_order_release);
}

// Gives the element a result when the pool drops the item unrun (at
// shutdown), so a wait on it ends. Armed only once the pool took the item.
struct Publisher {
    explicit Publisher(std::shared_ptr<TempFileElement> e) : element(std::move(e)) {}
    ~Publisher() {
        if (!armed.load(std::memory_order_acquire)) return;
        int32_t pending = 0;
        element->Result.compare_exchange_strong(pending, static_cast<int32_t>(EFileVerifyResult::Exception),
                                                std::memory_order_release);
    }
    std::shared_ptr<TempFileElement> element;
    std::atomic<bool> armed{false};
};

}  // namespace

VerifyTempFileOperation::VerifyTempFileOperation(std::shared_ptr<TempFileElement> element)
    : _element(std::move(element)) {}

void VerifyTempFileOperation::NoteTempFileIdentity(TempFileElement& element) {
    struct stat st {};
    if (::lstat(element.TempFilePath().c_str(), &st) == 0) element.TempFileIdentity = IdentityOf(st);
}

void VerifyTempFileOperation::InternalStart() { _steps = ESteps::VerifyFile; }

void VerifyTempFileOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::VerifyFile:
            if (!QueueVerification()) {
                if (!_verifyOnCallingThread) return;  // retried on the next update
                VerifyInThread(*_element);
            }
            _steps = ESteps::Waiting;
            [[fallthrough]];
        case ESteps::Waiting: {
            const int32_t result = _element->Result.load(std::memory_order_acquire);
            if (result == 0) return;
            _steps = ESteps::Done;
            _verifyResult = static_cast<EFileVerifyResult>(result);
            if (_verifyResult == EFileVerifyResult::Succeeded) {
                SetStatus(EOperationStatus::Succeeded);
            } else {
                SetStatus(EOperationStatus::Failed);
                SetError(StringUtility::Format("Failed to verify file : {0} ! ErrorCode : {1}",
                                               _element->TempFilePath(), ToString(_verifyResult)));
            }
            break;
        }
        case ESteps::None:
        case ESteps::Done: break;
    }
}

bool VerifyTempFileOperation::QueueVerification() {
    // Kept here until armed, so arming never touches a finished item.
    const auto publisher = std::make_shared<Publisher>(_element);
    if (!engine::ThreadPool::QueueUserWorkItem([publisher] { VerifyInThread(*publisher->element); })) return false;
    publisher->armed.store(true, std::memory_order_release);
    return true;
}

void VerifyTempFileOperation::InternalWaitForAsyncComplete() {
    // A refused launch must not turn the wait into a spin on a pool that
    // keeps refusing: the file is then checked right here.
    _verifyOnCallingThread = true;
    for (;;) {
        // Waiting on the worker costs no step of the wait guard: a large
        // file may take longer than its step count in 1 ms sleeps.
        if (_steps == ESteps::Waiting && _element->Result.load(std::memory_order_acquire) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (ExecuteWhileDone()) break;
    }
}

}  // namespace qel
