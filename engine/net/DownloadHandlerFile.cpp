#include "engine/net/DownloadHandlerFile.h"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qel::engine {

namespace {
// Small enough that one write under the transfer's lock stays short: an
// abort waits for at most one of them.
constexpr size_t WriteBufferSize = 512 << 10;

std::string TooLarge(uint64_t max) { return "Response is larger than the expected " + std::to_string(max) + " bytes"; }

std::atomic<uint64_t> NameCounter{0};

// A name beside the file that no other request uses, for a file that is
// deleted later.
std::string AsideName(const std::string& path) { return path + ".aborted-" + std::to_string(NameCounter.fetch_add(1)); }
}  // namespace

DownloadHandlerFile::DownloadHandlerFile(std::string path, bool append, uint64_t maxBytes)
    : _path(std::move(path)),
      _tempPath(_path + ".part-" + std::to_string(NameCounter.fetch_add(1))),
      _append(append),
      _maxBytes(maxBytes) {}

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
    _size = 0;
    if (_append && info.ResponseCode == 206) {
        std::error_code ec;
        const auto size = std::filesystem::exists(_path, ec) ? std::filesystem::file_size(_path, ec) : 0;
        if (!info.RangeRequested || ec || info.ContentRangeStart != static_cast<int64_t>(size)) {
            error = "Partial response does not continue the file : " + _path;
            return false;
        }
        mode = "ab";
        _size = size;
    }
    // Refused before a byte is written: the existing file stays as it was.
    if (_size > _maxBytes ||
        (info.ContentLength > 0 && static_cast<uint64_t>(info.ContentLength) > _maxBytes - _size)) {
        error = TooLarge(_maxBytes);
        return false;
    }
    const std::string target = _writingTemp ? TempPath() : _path;
    _file = std::fopen(target.c_str(), mode);
    if (!_file) {
        _writeFailed = true;
        error = "Cannot open file for writing : " + target;
        return false;
    }
    std::setvbuf(_file, nullptr, _IOFBF, WriteBufferSize);
    return true;
}

bool DownloadHandlerFile::OnData(std::span<const uint8_t> data, std::string& error) {
    if (data.size() > _maxBytes - _size) {
        error = TooLarge(_maxBytes);
        return false;
    }
    if (std::fwrite(data.data(), 1, data.size(), _file) != data.size()) {
        _writeFailed = true;
        error = "Cannot write file : " + _path;
        return false;
    }
    _size += data.size();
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
            _writeFailed = true;
            error = "Cannot write file : " + _path;
            return false;
        }
        return true;  // appended bytes stay for the next attempt
    }
    if (!closed) _writeFailed = true;
    if (!success || !closed || _writeFailed) {
        // Moved aside now, deleted once the lock is released: a large
        // temporary file takes long to delete.
        _doomed = AsideName(TempPath());
        std::filesystem::rename(TempPath(), _doomed, ec);
        if (ec) std::filesystem::remove(TempPath(), ec);
        // The old file stays: drop its second name (cheap, the path still
        // holds the blocks).
        if (!_oldAside.empty()) std::filesystem::remove(std::exchange(_oldAside, {}), ec);
        if (success) {
            error = "Cannot write file : " + _path;
            return false;
        }
        return true;
    }
    std::filesystem::rename(TempPath(), _path, ec);
    if (!_oldAside.empty()) _doomed = _oldAside;  // the replaced file, deleted once the lock is released
    if (ec) {
        std::filesystem::remove(TempPath(), ec);
        error = "Cannot move the downloaded file into place : " + _path;
        return false;
    }
    return true;
}

std::function<void()> DownloadHandlerFile::PrepareComplete(bool success) {
    if (!success || !_writingTemp) return {};
    std::error_code ec;
    if (!std::filesystem::exists(_path, ec)) return {};
    // A second link keeps the old file's blocks alive through the rename,
    // which then only swaps names; the blocks are freed later, off the lock.
    const std::string aside = AsideName(_path);
    std::filesystem::create_hard_link(_path, aside, ec);
    if (ec) return {};
    _oldAside = aside;
    return [aside] {
        std::error_code removeError;
        std::filesystem::remove(aside, removeError);
    };
}

std::function<void()> DownloadHandlerFile::TakeCompletionCleanup() {
    if (_doomed.empty()) return {};
    return [doomed = std::exchange(_doomed, {})] {
        std::error_code ec;
        std::filesystem::remove(doomed, ec);
    };
}

std::function<void()> DownloadHandlerFile::OnAbortRequested() {
    std::FILE* file = std::exchange(_file, nullptr);
    // In overwrite mode the destination was never written: only the
    // temporary file is ours to remove, with or without the switch.
    const bool remove = !_append || _removeFileOnAbort;
    if (!remove) {
        // The kept file is closed before Abort returns, so its last buffered
        // bytes cannot land after the caller has moved on (say, to resume it).
        if (file) std::fclose(file);
        return {};
    }
    // Deleting a large file takes long; moving it aside is instant, frees the
    // path for a new request at once, and the network thread deletes it.
    const std::string victim = _append ? _path : TempPath();
    std::string aside = AsideName(victim);
    std::error_code ec;
    std::filesystem::rename(victim, aside, ec);
    if (ec) {
        aside.clear();
        if (std::filesystem::exists(victim, ec)) std::filesystem::remove(victim, ec);
    }
    if (!file && aside.empty()) return {};
    return [file, aside] {
        if (file) std::fclose(file);
        std::error_code removeError;
        if (!aside.empty()) std::filesystem::remove(aside, removeError);
    };
}

}  // namespace qel::engine
