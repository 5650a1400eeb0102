#pragma once
// One manifest bundle paired with the file system that owns it.
//
// Keeps the manifest the bundle record belongs to, so the record stays
// alive and its bundle IDs keep meaning what they meant in that manifest
// after another one becomes active. Shares the file system with the
// package. A plain value, copied freely. Main thread.

#include "core/filesystem/FSDownloadFileOperation.h"
#include "core/filesystem/FSLoadBundleOperation.h"

#include <memory>
#include <optional>
#include <string>

namespace qel {

class IFileSystem;
class PackageBundle;
class PackageManifest;

class BundleInfo {
public:
    BundleInfo(std::shared_ptr<IFileSystem> fileSystem, std::shared_ptr<const PackageManifest> manifest,
               const PackageBundle& bundle);
    // With a local file to import from (the importer lists).
    BundleInfo(std::shared_ptr<IFileSystem> fileSystem, std::shared_ptr<const PackageManifest> manifest,
               const PackageBundle& bundle, std::string importFilePath);

    const PackageBundle& Bundle() const { return *_bundle; }
    const std::shared_ptr<const PackageManifest>& Manifest() const { return _manifest; }
    const std::shared_ptr<IFileSystem>& FileSystem() const { return _fileSystem; }

    // A new, unstarted load of the file by its owning file system.
    std::shared_ptr<FSLoadBundleOperation> LoadBundleFile() const;
    std::shared_ptr<FSDownloadFileOperation> CreateDownloader(int32_t failedTryAgain) const;
    bool IsNeedDownloadFromRemote() const;
    // Equal for two infos naming one file hash through one file system object.
    std::string GetDownloaderMergeKey() const;

private:
    std::shared_ptr<IFileSystem> _fileSystem;
    std::optional<std::string> _importFilePath;        // absent unless given
    std::shared_ptr<const PackageManifest> _manifest;  // keeps _bundle alive
    const PackageBundle* _bundle;                      // a record of _manifest
};

}  // namespace qel
