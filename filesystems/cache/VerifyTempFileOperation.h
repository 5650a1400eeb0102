#pragma once
// Checks one downloaded temporary file at High (size and CRC-32) on the
// engine thread pool and, for an element given cache paths, promotes it
// into the cache on the same worker (the main thread only records it). Shares
// ownership of the element with its work item, so dropping the operation
// while the worker runs is safe. A refused launch is retried on the next
// update; a synchronous wait whose launch is refused verifies on the
// calling thread instead. Main thread only, except the work item.

#include "core/operations/AsyncOperationBase.h"
#include "filesystems/cache/EFileVerifyResult.h"
#include "filesystems/cache/TempFileElement.h"

#include <memory>

namespace qel {

class VerifyTempFileOperation : public AsyncOperationBase {
public:
    explicit VerifyTempFileOperation(std::shared_ptr<TempFileElement> element);
    // Notes the temp file's identity for a promoting element; main thread, before the start.
    static void NoteTempFileIdentity(TempFileElement& element);

    EFileVerifyResult VerifyResult() const { return _verifyResult; }  // after completion
    const TempFileElement& Element() const { return *_element; }      // its PromoteError after completion

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;

private:
    enum class ESteps { None, VerifyFile, Waiting, Done };
    bool QueueVerification();

    std::shared_ptr<TempFileElement> _element;  // shared with the work item
    ESteps _steps = ESteps::None;
    EFileVerifyResult _verifyResult = EFileVerifyResult::None;
    bool _verifyOnCallingThread = false;  // written by the synchronous wait
};

}  // namespace qel
