#include "filesystems/DefaultFileSystems.h"

#include "core/filesystem/FileSystemParameters.h"
#include "core/package/LocalManifestLoaders.h"
#include "filesystems/cache/CacheFSLoadPackageManifestOperation.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <memory>
#include <string>

namespace qel {

namespace {
// A cache (or a class derived from it) activates from its cached hash and
// manifest only: no download, whatever its remote services.
std::shared_ptr<FSLoadPackageManifestOperation> LoadCachedManifest(const std::shared_ptr<IFileSystem>& fileSystem,
                                                                   const std::string& packageVersion, bool builtin) {
    auto cache = std::dynamic_pointer_cast<DefaultCacheFileSystem>(fileSystem);
    if (builtin || !cache) return nullptr;
    return std::make_shared<CacheFSLoadPackageManifestOperation>(std::move(cache), packageVersion, 60, false);
}
}  // namespace

void RegisterDefaultFileSystems() {
    // Registering again only replaces the factory with the same one.
    FileSystemParameters::RegisterFileSystemClass(FileSystemParameters::DefaultCacheFileSystemClass,
                                                  [] { return std::make_shared<DefaultCacheFileSystem>(); });

    // Local activation; the same name replaces the same loader.
    LocalManifestLoaders::Register(FileSystemParameters::DefaultCacheFileSystemClass, LoadCachedManifest);
    // Built-in loader goes here: builtin and a DefaultBuiltinFileSystem -> its LoadPackageManifestAsync(version, 60).
}

}  // namespace qel
