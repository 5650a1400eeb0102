#pragma once
// Writes the response body to a file.
//
// Overwrite mode writes a temporary file beside the destination and moves
// it into place only when the response completes well, so neither an error
// nor a killed transfer leaves a broken file at the path, and an error body
// never lands there. Append mode (resumed downloads) continues the file in
// place: a 206 whose Content-Range starts at the file's length is
// appended, a 200 restarts the file from zero, anything else leaves it as
// it was. On abort the temporary file always goes; RemoveFileOnAbort also
// deletes an appended file (an overwritten destination was never touched).

#include "engine/net/DownloadHandler.h"

#include <cstdio>
#include <string>

namespace qel::engine {

class DownloadHandlerFile : public DownloadHandler {
public:
    explicit DownloadHandlerFile(std::string path, bool append = false);
    ~DownloadHandlerFile() override;

    const std::string& Path() const { return _path; }
    bool Append() const { return _append; }
    bool RemoveFileOnAbort() const { return _removeFileOnAbort; }
    void SetRemoveFileOnAbort(bool remove) { _removeFileOnAbort = remove; }  // before sending

protected:
    bool OnResponse(const WebResponseInfo& info, std::string& error) override;
    bool OnData(std::span<const uint8_t> data, std::string& error) override;
    bool OnComplete(bool success, std::string& error) override;
    void OnAbort() override;

private:
    std::string TempPath() const { return _path + ".part"; }
    bool Close();

    std::string _path;
    bool _append;
    bool _removeFileOnAbort = false;
    std::FILE* _file = nullptr;  // open between the first accepted response and completion; network thread
    bool _writingTemp = false;   // the open file is the temporary one
    bool _writeFailed = false;
};

}  // namespace qel::engine
