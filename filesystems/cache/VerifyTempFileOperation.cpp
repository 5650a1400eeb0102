#include "filesystems/cache/VerifyTempFileOperation.h"

#include "core/filesystem/EFileVerifyLevel.h"
#include "core/utility/StringUtility.h"
#include "engine/threads/ThreadPool.h"
#include "filesystems/cache/FileVerifyHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qel {

namespace {

void VerifyInThread(TempFileElement& element) {
    // Temporary files are always checked in full, whatever the cache's level.
    const EFileVerifyResult result = FileVerifyHelper::FileVerify(element.TempFilePath(), element.TempFileSize(),
                                                                  element.TempFileCRC(), EFileVerifyLevel::High);
    // Flushed here, off the main thread: the promotion's sync then finds
    // nothing left to write instead of holding a frame on the disk.
    if (result == EFileVerifyResult::Succeeded) {
        const int fd = ::open(element.TempFilePath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);  // a failure shows again in the promotion's own sync
            ::close(fd);
        }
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
