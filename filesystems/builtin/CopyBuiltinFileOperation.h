#pragma once
// Copies one built-in file (the hash file or the manifest) to a folder
// outside the application package, the cache's manifest folder by
// default. The copy goes to a temporary name in the destination folder,
// is checked, and only then renamed into place, so a crash leaves the old
// file or the checked new one. An existing destination that passes the
// check is kept; one that fails it is replaced. The source is read with
// the ordinary file API where it can be, else through a request of its
// file URL (60 seconds). The reads, the copy and the hashing run on the
// thread pool, polled once an update: a manifest takes longer than a
// frame. Owned by its parent. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace qel {

namespace engine {
class ThreadPoolJob;
}

class NativeWebFileRequestOperation;

class CopyBuiltinFileOperation : public AsyncOperationBase {
public:
    // Whether the bytes are a good copy; called with at most maxBytes bytes.
    using Check = std::function<bool(std::span<const uint8_t>)>;

    CopyBuiltinFileOperation(std::string sourceFilePath, std::string destFilePath, int64_t maxBytes, Check check);
    ~CopyBuiltinFileOperation() override;

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalAbort() override;

private:
    enum class ESteps { None = 0, CheckFileExist = 1, TryCopyFile = 2, UnpackFile = 3, Done = 4 };
    // What a job found; written by the job, read once it is collected.
    struct FileWork {
        bool Good = false;  // the file checked is a good copy
        std::string Error;  // the copy raised this
    };
    // Queues the work on the first call; true while it runs, false once it
    // is collected (its findings in _work).
    bool RunFileWork(std::function<void(FileWork&)> work);
    // Waits for a job still running (it may be writing the temporary file), then removes that file.
    void DropTempFile();
    // Renames the checked temporary copy into place; false with an error text.
    bool CommitTempFile(std::string& error);
    void Fail(std::string error);  // status and error; the temporary file goes

    std::string _sourceFilePath;
    std::string _destFilePath;
    std::string _tempFilePath;  // written when a copy begins
    int64_t _maxBytes;
    Check _check;
    std::shared_ptr<NativeWebFileRequestOperation> _webFileRequestOp;  // also in Children
    std::shared_ptr<engine::ThreadPoolJob> _job;                       // the file work of the current step
    std::shared_ptr<FileWork> _work;                                   // shared with that job
    ESteps _steps = ESteps::None;
};

}  // namespace qel
