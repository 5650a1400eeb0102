#include "filesystems/DefaultFileSystems.h"

#include "core/filesystem/FileSystemParameters.h"
#include "core/package/LocalManifestLoaders.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"
#include "filesystems/cache/CacheFSLoadPackageManifestOperation.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/editor/DefaultEditorFileSystem.h"
#include "filesystems/unpack/DefaultUnpackFileSystem.h"
#include "filesystems/webremote/DefaultWebRemoteFileSystem.h"
#include "filesystems/webserver/DefaultWebServerFileSystem.h"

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

// A built-in file system activates from the files shipped with the application.
std::shared_ptr<FSLoadPackageManifestOperation> LoadBuiltinManifest(const std::shared_ptr<IFileSystem>& fileSystem,
                                                                    const std::string& packageVersion, bool builtin) {
    auto builtinFileSystem = std::dynamic_pointer_cast<DefaultBuiltinFileSystem>(fileSystem);
    if (!builtin || !builtinFileSystem) return nullptr;
    return builtinFileSystem->LoadPackageManifestAsync(packageVersion, 60);
}
}  // namespace

void RegisterDefaultFileSystems() {
    // Registering again only replaces the factory with the same one.
    FileSystemParameters::RegisterFileSystemClass(FileSystemParameters::DefaultCacheFileSystemClass,
                                                  [] { return std::make_shared<DefaultCacheFileSystem>(); });
    FileSystemParameters::RegisterFileSystemClass(FileSystemParameters::DefaultBuiltinFileSystemClass,
                                                  [] { return std::make_shared<DefaultBuiltinFileSystem>(); });
    FileSystemParameters::RegisterFileSystemClass(DefaultUnpackFileSystem::ClassName,
                                                  [] { return std::make_shared<DefaultUnpackFileSystem>(); });
    FileSystemParameters::RegisterFileSystemClass(FileSystemParameters::DefaultEditorFileSystemClass,
                                                  [] { return std::make_shared<DefaultEditorFileSystem>(); });
    // Web builds: reached through a play mode that names them by class.
    FileSystemParameters::RegisterFileSystemClass(FileSystemParameters::DefaultWebServerFileSystemClass,
                                                  [] { return std::make_shared<DefaultWebServerFileSystem>(); });
    FileSystemParameters::RegisterFileSystemClass(FileSystemParameters::DefaultWebRemoteFileSystemClass,
                                                  [] { return std::make_shared<DefaultWebRemoteFileSystem>(); });

    // Local activation; the same name replaces the same loader.
    LocalManifestLoaders::Register(FileSystemParameters::DefaultCacheFileSystemClass, LoadCachedManifest);
    LocalManifestLoaders::Register(FileSystemParameters::DefaultBuiltinFileSystemClass, LoadBuiltinManifest);
}

}  // namespace qel
