#include "filesystems/DefaultFileSystems.h"

#include "core/filesystem/FileSystemParameters.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <memory>

namespace qel {

void RegisterDefaultFileSystems() {
    // Registering again only replaces the factory with the same one.
    FileSystemParameters::RegisterFileSystemClass(FileSystemParameters::DefaultCacheFileSystemClass,
                                                  [] { return std::make_shared<DefaultCacheFileSystem>(); });
}

}  // namespace qel
