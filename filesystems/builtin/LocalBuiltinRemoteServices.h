#pragma once
// The "remote" of the unpack file system: file URLs of the files in a
// package's built-in folder, so its downloads copy out of the application
// package. Main and fallback URL are the same. Owned by the unpack file
// system it is given to. Main thread only.

#include "core/filesystem/IRemoteServices.h"

#include <string>
#include <unordered_map>

namespace qel {

class LocalBuiltinRemoteServices : public IRemoteServices {
public:
    explicit LocalBuiltinRemoteServices(std::string builtinPackageRoot);

    std::string GetRemoteMainURL(const std::string& fileName) override { return GetFileLoadURL(fileName); }
    std::string GetRemoteFallbackURL(const std::string& fileName) override { return GetFileLoadURL(fileName); }

private:
    // Empty (logged) for a name that would leave the built-in folder.
    std::string GetFileLoadURL(const std::string& fileName);

    std::string _builtinPackageRoot;
    std::unordered_map<std::string, std::string> _mapping;  // file name -> URL, written on first request
};

}  // namespace qel
