#pragma once
// The file-system layer's answer to "which of these file systems can
// activate a version from files already on the device": core cannot name
// the built-in or the cache type, so each registers a loader here that
// recognises its own file systems. ResourcePackage's local activation
// asks every loader about every file system of its play mode.
//
// Filled by RegisterDefaultFileSystems (filesystems/) and never cleared,
// like the file-system class registry: the loaders hold no state, so a
// test reset has nothing to undo. Main thread only.

#include "core/filesystem/FSLoadPackageManifestOperation.h"

#include <functional>
#include <memory>
#include <string>

namespace qel {

class IFileSystem;

class LocalManifestLoaders {
public:
    // An unstarted manifest load of the version from that file system's
    // local files only, or null when it does not recognise the file system
    // for this kind (builtin: the built-in files; else the cached ones).
    using Loader = std::function<std::shared_ptr<FSLoadPackageManifestOperation>(
        const std::shared_ptr<IFileSystem>& fileSystem, const std::string& packageVersion, bool builtin)>;

    // Registering a name again replaces its loader in place, so a second
    // registration pass changes nothing.
    static void Register(const std::string& name, Loader loader);

    // The first loader's answer for the file system, in registration order; null when none recognises it.
    static std::shared_ptr<FSLoadPackageManifestOperation> CreateLoad(const std::shared_ptr<IFileSystem>& fileSystem,
                                                                      const std::string& packageVersion, bool builtin);
};

}  // namespace qel
