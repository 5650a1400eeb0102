#pragma once

#include <string>

namespace qel {

// Where the remote copies of a package's files live; supplied by the game
// (or the facade) and handed to file systems as a parameter. Each URL is
// used unchanged, so a service must return one for every file name. Held
// by the file system that received it; called on the main thread.
class IRemoteServices {
public:
    virtual ~IRemoteServices() = default;
    // The main URL of a file, given its bare name (a bundle's file name, or
    // the version, hash or manifest file name).
    virtual std::string GetRemoteMainURL(const std::string& fileName) = 0;
    // The URL tried after a failure of the main one.
    virtual std::string GetRemoteFallbackURL(const std::string& fileName) = 0;
};

}  // namespace qel
