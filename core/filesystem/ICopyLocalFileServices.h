#pragma once

#include <string>

namespace qel {

// The local file a copy service is asked to bring into the cache.
struct CopyFileSourceInfo {
    std::string PackageName;  // the file system's package
    std::string BundleName;
    std::string SourceFileURL;  // the local source as the download was asked to import it
};

// Copies a local bundle file into the cache in place of a file-URL request
// (imports and unpacks); supplied by the game. It must create the file at
// destFilePath (a temporary path whose folder exists); a missing file
// afterwards, or an error it raises, fails that download. Held by the file
// system that received it; main thread.
class ICopyLocalFileServices {
public:
    virtual ~ICopyLocalFileServices() = default;
    virtual void CopyFile(const CopyFileSourceInfo& sourceFileInfo, const std::string& destFilePath) = 0;
};

}  // namespace qel
