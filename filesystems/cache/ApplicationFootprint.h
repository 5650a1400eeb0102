#pragma once
// The application build the cache was last started with, kept in the
// manifest folder, so the start-up notices an install over an older build.
// Used by the start-up only. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace qel {

class DefaultCacheFileSystem;

class ApplicationFootprint {
public:
    // A build identifier is short; a longer file is not ours and counts as another build.
    static constexpr size_t MaxFootprintSize = 4096;

    explicit ApplicationFootprint(std::shared_ptr<DefaultCacheFileSystem> fileSystem);

    // Reads the file; a missing one is written at once (a first start is no
    // upgrade). A file that cannot be read counts as another build. Throws
    // only when writing the missing file fails.
    void Load(const std::string& packageName);
    // The stored identifier differs from the running build's.
    bool IsDirty() const;
    // Writes the running build's identifier (replacing the file whole); throws on an I/O error.
    void OverwriteFootprint(const std::string& packageName);

private:
    std::shared_ptr<DefaultCacheFileSystem> _fileSystem;
    std::string _footprint;    // written by Load and OverwriteFootprint
    bool _unreadable = false;  // written by Load: the file was there but could not be read
};

}  // namespace qel
