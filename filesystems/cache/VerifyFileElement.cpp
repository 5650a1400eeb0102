#include "filesystems/cache/VerifyFileElement.h"

#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"

#include <filesystem>
#include <system_error>

namespace qel {

VerifyFileElement::VerifyFileElement(std::string packageName, std::string bundleGUID, std::string fileRootPath,
                                     std::string dataFilePath, std::string infoFilePath)
    : _packageName(std::move(packageName)),
      _bundleGUID(std::move(bundleGUID)),
      _fileRootPath(std::move(fileRootPath)),
      _dataFilePath(std::move(dataFilePath)),
      _infoFilePath(std::move(infoFilePath)) {}

void VerifyFileElement::DeleteFiles() const {
    // remove_all does not follow links, so a hostile link inside the folder
    // (or the folder itself being one) loses only the link.
    std::error_code ec;
    std::filesystem::remove_all(_fileRootPath, ec);
    if (ec) {
        const std::string error = std::filesystem::filesystem_error("remove_all", _fileRootPath, ec).what();
        QelLogger::Warning(StringUtility::Format("Failed to delete cache bundle folder : {0}", error));
    }
}

}  // namespace qel
