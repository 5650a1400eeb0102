#include "filesystems/cache/RecordFileElement.h"

#include "core/utility/QelLogger.h"

#include <filesystem>
#include <system_error>

namespace qel {

RecordFileElement::RecordFileElement(std::string infoFilePath, std::string dataFilePath, uint32_t dataFileCRC,
                                     int64_t dataFileSize)
    : _infoFilePath(std::move(infoFilePath)),
      _dataFilePath(std::move(dataFilePath)),
      _dataFileCRC(dataFileCRC),
      _dataFileSize(dataFileSize) {}

bool RecordFileElement::DeleteFolder() const {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(_infoFilePath).parent_path();
    std::error_code ec;
    // symlink_status: a bundle folder replaced by a link is removed as a
    // link; remove_all never follows it out of the cache.
    const auto status = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(status)) {
        if (ec && ec != std::errc::no_such_file_or_directory)
            QelLogger::Error("Failed to delete cache file ! " + ec.message());
        return false;
    }
    fs::remove_all(folder, ec);
    if (ec) {
        QelLogger::Error("Failed to delete cache file ! " + ec.message());
        return false;
    }
    return true;
}

}  // namespace qel
