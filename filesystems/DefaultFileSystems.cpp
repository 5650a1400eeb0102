#include "filesystems/DefaultFileSystems.h"

#include "core/filesystem/FileSystemParameters.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/unpack/DefaultUnpackFileSystem.h"

#include <memory>

namespace qel {

void RegisterDefaultFileSystems() {
    // Registering again only replaces the factory with the same one.
    FileSystemParameters::RegisterFileSystemClass(FileSystemParameters::DefaultCacheFileSystemClass,
                                                  [] { return std::make_shared<DefaultCacheFileSystem>(); });
    FileSystemParameters::RegisterFileSystemClass(FileSystemParameters::DefaultBuiltinFileSystemClass,
                                                  [] { return std::make_shared<DefaultBuiltinFileSystem>(); });
    FileSystemParameters::RegisterFileSystemClass(DefaultUnpackFileSystem::ClassName,
                                                  [] { return std::make_shared<DefaultUnpackFileSystem>(); });
}

}  // namespace qel
