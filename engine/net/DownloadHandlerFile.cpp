#include "engine/net/DownloadHandlerFile.h"

#include <filesystem>
#include <system_error>

namespace qel::engine {

namespace {
constexpr size_t WriteBufferSize = 1 << 20;
}

DownloadHandlerFile::DownloadHandlerFile(std::string path, bool append) : _path(std::move(path)), _append(append) {}

DownloadHandlerFile::~DownloadHandlerFile() {
    // Only reached with an open file when the transfer never completed;
    // the temporary file is not a result.
    if (_file) {
        std::fclose(_file);
        std::error_code ec;
        if (_writingTemp) std::filesystem::remove(TempPath(), ec);
    }
}

bool DownloadHandlerFile::OnResponse(const WebResponseInfo& info, std::string& error) {
    if (_file) {
        // A second response (the server restarted the body): start again.
        std::fclose(_file);
        _file = nullptr;
    }
    const char* mode = "wb";
    _writingTemp = !_append;
    if (_append && info.ResponseCode == 206) {
        std::error_code ec;
        const auto size = std::filesystem::exists(_path, ec) ? std::filesystem::file_size(_path, ec) : 0;
        if (!info.RangeRequested || ec || info.ContentRangeStart != static_cast<int64_t>(size)) {
            error = "Partial response does not continue the file : " + _path;
            return false;
        }
        mode = "ab";
    }
    const std::string target = _writingTemp ? TempPath() : _path;
    _file = std::fopen(target.c_str(), mode);
    if (!_file) {
        error = "Cannot open file for writing : " + target;
        return false;
    }
    std::setvbuf(_file, nullptr, _IOFBF, WriteBufferSize);
    return true;
}

bool DownloadHandlerFile::OnData(std::span<const uint8_t> data, std::string& error) {
    if (std::fwrite(data.data(), 1, data.size(), _file) != data.size()) {
        _writeFailed = true;
        error = "Cannot write file : " + _path;
        return false;
    }
    return true;
}

bool DownloadHandlerFile::Close() {
    if (!_file) return true;
    const bool ok = std::fclose(_file) == 0;
    _file = nullptr;
    return ok;
}

bool DownloadHandlerFile::OnComplete(bool success, std::string& error) {
    const bool closed = Close();
    std::error_code ec;
    if (!_writingTemp) {
        if (success && !closed) {
            error = "Cannot write file : " + _path;
            return false;
        }
        return true;  // appended bytes stay for the next attempt
    }
    if (!success || !closed || _writeFailed) {
        std::filesystem::remove(TempPath(), ec);
        if (success) {
            error = "Cannot write file : " + _path;
            return false;
        }
        return true;
    }
    std::filesystem::rename(TempPath(), _path, ec);
    if (ec) {
        std::filesystem::remove(TempPath(), ec);
        error = "Cannot move the downloaded file into place : " + _path;
        return false;
    }
    return true;
}

void DownloadHandlerFile::OnAbort() {
    Close();
    std::error_code ec;
    // In overwrite mode the destination was never written: only the
    // temporary file is ours to remove, with or without the switch.
    if (!_append) std::filesystem::remove(TempPath(), ec);
    else if (_removeFileOnAbort) std::filesystem::remove(_path, ec);
}

}  // namespace qel::engine
