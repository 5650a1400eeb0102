#include "filesystems/cache/ApplicationFootprint.h"

#include "core/utility/FileUtility.h"
#include "core/utility/QelLogger.h"
#include "engine/runtime/Application.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

namespace qel {

namespace {

// Reads at most `limit` + 1 bytes, so a huge or endless file costs no more
// memory than a footprint; nothing when the file is missing.
std::optional<std::string> ReadBounded(const std::string& path, size_t limit) {
    // Non-blocking: a FIFO in the file's place must not hold the frame in open().
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw std::system_error(errno, std::generic_category(), "Could not open file " + path);
    }
    std::string text(limit + 1, '\0');
    size_t got = 0;
    int error = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (error != 0) throw std::system_error(error, std::generic_category(), "Could not read file " + path);
    text.resize(got);
    return text;
}

}  // namespace

ApplicationFootprint::ApplicationFootprint(std::shared_ptr<DefaultCacheFileSystem> fileSystem)
    : _fileSystem(std::move(fileSystem)) {}

void ApplicationFootprint::Load(const std::string& packageName) {
    const std::string path = _fileSystem->GetSandboxAppFootprintFilePath();
    std::optional<std::string> text;
    try {
        text = ReadBounded(path, MaxFootprintSize);
    } catch (const std::exception& e) {
        // Treated as an install over another build: the clear runs and the
        // footprint is written anew, instead of the cache never starting.
        QelLogger::Warning(std::string("Failed to read application footprint : ") + e.what());
        _unreadable = true;
        return;
    }
    if (!text) {
        OverwriteFootprint(packageName);
        return;
    }
    // An oversized file keeps its first bytes plus one, which never equals
    // an identifier within the limit: it reads as another build.
    _footprint = std::move(*text);
}

bool ApplicationFootprint::IsDirty() const { return _unreadable || _footprint != engine::Application::BuildGuid(); }

void ApplicationFootprint::OverwriteFootprint(const std::string&) {
    _footprint = engine::Application::BuildGuid();
    _unreadable = false;
    const std::string path = _fileSystem->GetSandboxAppFootprintFilePath();
    // A folder in the file's place would refuse the rename below, so every
    // start would count as an upgrade and clear the cache again.
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) std::filesystem::remove_all(path, ec);
    FileUtility::WriteAllText(path, _footprint);
}

}  // namespace qel
