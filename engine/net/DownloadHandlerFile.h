#pragma once
// Writes the response body to a file.
//
// Overwrite mode writes a temporary file beside the destination and moves
// it into place only when the response completes well, so neither an error
// nor a killed transfer leaves a broken file at the path, and an error body
// never lands there. Append mode (resumed downloads) continues the file in
// place: a 206 whose Content-Range starts at the file's length is
// appended, a 200 restarts the file from zero, anything else leaves it as
// it was. The file is bounded by maxBytes: the size the caller expects
// (a bundle's size from its manifest), or MaxDefaultBytes when it knows
// none; a response that would make it larger fails and stops the transfer.
//
// On abort the temporary file always goes; RemoveFileOnAbort also deletes
// an appended file (an overwritten destination was never touched). When
// Abort returns, nothing writes to the path any more: a kept file is closed
// then, a doomed one is moved aside and deleted later on the network thread.

#include "engine/net/DownloadHandler.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace qel::engine {

class DownloadHandlerFile : public DownloadHandler {
public:
    static constexpr uint64_t MaxDefaultBytes = uint64_t{4} << 30;  // hard cap without an expected size

    explicit DownloadHandlerFile(std::string path, bool append = false, uint64_t maxBytes = MaxDefaultBytes);
    ~DownloadHandlerFile() override;

    const std::string& Path() const { return _path; }
    bool Append() const { return _append; }
    uint64_t MaxBytes() const { return _maxBytes; }
    bool RemoveFileOnAbort() const { return _removeFileOnAbort; }
    void SetRemoveFileOnAbort(bool remove) { _removeFileOnAbort = remove; }  // before sending
    // After the request is done: opening, writing or closing the file failed
    // (a full disk), as opposed to a bad or broken response.
    bool WriteFailed() const { return _writeFailed; }

protected:
    bool OnResponse(const WebResponseInfo& info, std::string& error) override;
    bool OnData(std::span<const uint8_t> data, std::string& error) override;
    std::function<void()> PrepareComplete(bool success) override;
    bool OnComplete(bool success, std::string& error) override;
    std::function<void()> TakeCompletionCleanup() override;
    std::function<void()> OnAbortRequested() override;

private:
    const std::string& TempPath() const { return _tempPath; }
    bool Close();

    std::string _path;
    std::string _tempPath;  // this handler's own, so two downloads to one path never share it
    bool _append;
    uint64_t _maxBytes;
    bool _removeFileOnAbort = false;
    std::FILE* _file = nullptr;  // open between the first accepted response and completion; network thread
    bool _writingTemp = false;   // the open file is the temporary one
    bool _writeFailed = false;   // network thread; read after done
    uint64_t _size = 0;          // bytes in the open file
    // Network thread: a second name of the file being replaced, so that the
    // replacing rename does not free it (slow) under the lock; and what to
    // delete once the lock is released.
    std::string _oldAside;
    std::string _doomed;
};

}  // namespace qel::engine
