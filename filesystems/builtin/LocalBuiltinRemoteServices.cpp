/*
 * Turns file names into file URLs under one root and remembers each result, so a repeated name
 * costs a single map lookup.
 */
#include "filesystems/builtin/LocalBuiltinRemoteServices.h"

#include "core/utility/PathUtility.h"
#include "core/utility/QelLogger.h"
#include "core/web/WebRequestUtility.h"

namespace qel {

LocalBuiltinRemoteServices::LocalBuiltinRemoteServices(std::string builtinPackageRoot)
    : _builtinPackageRoot(std::move(builtinPackageRoot)) {
    // Makes room up front, so the map does not rehash until it holds more than 10000 names.
    _mapping.reserve(10000);
}

std::string LocalBuiltinRemoteServices::GetFileLoadURL(const std::string& fileName) {
    if (const auto it = _mapping.find(fileName); it != _mapping.end()) return it->second;
    const auto path = PathUtility::JoinUnderRoot(_builtinPackageRoot, fileName);
    if (!path) {
        // A refused name is not stored in the map, so asking for it again logs again.
        QelLogger::Error("LocalBuiltinRemoteServices : the file name would leave the builtin folder : " + fileName);
        return {};
    }
    std::string url = WebRequestUtility::ConvertToFileUrl(*path);
    _mapping.emplace(fileName, url);
    return url;
}

}  // namespace qel
