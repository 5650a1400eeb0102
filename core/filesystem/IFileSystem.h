#pragma once
// The contract of a file system: what every built-in, cache, unpack,
// editor-simulation, web-server and web-remote file system offers, and the
// only way the core reaches bundle files.
//
// Created by FileSystemParameters::CreateFileSystem (parameters, then
// OnCreate), owned by its package (std::shared_ptr) until OnDestroy. Result
// operations come back unstarted. A request it cannot or need not serve
// gets a ready-made complete result rather than an exception. Main thread
// only; worker threads, where a file system uses them, stay behind its
// result operations.

#include "core/filesystem/ClearCacheFilesOptions.h"
#include "core/filesystem/DownloadFileOptions.h"
#include "core/filesystem/FSClearCacheFilesOperation.h"
#include "core/filesystem/FSDownloadFileOperation.h"
#include "core/filesystem/FSInitializeFileSystemOperation.h"
#include "core/filesystem/FSLoadBundleOperation.h"
#include "core/filesystem/FSLoadPackageManifestOperation.h"
#include "core/filesystem/FSRequestPackageVersionOperation.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class PackageBundle;
class PackageManifest;

class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // --- State ---
    virtual const std::string& PackageName() const = 0;  // as given to OnCreate
    virtual const std::string& FileRoot() const = 0;     // the folder or address it reads from
    virtual int32_t FileCount() const = 0;               // bundle files it holds or lists

    // --- Operations ---
    // Once, after creation; the package goes on only when it succeeds.
    virtual std::shared_ptr<FSInitializeFileSystemOperation> InitializeFileSystemAsync() = 0;
    // Load, verify and read the manifest of that version (timeout in seconds).
    virtual std::shared_ptr<FSLoadPackageManifestOperation> LoadPackageManifestAsync(const std::string& packageVersion,
                                                                                     int32_t timeout) = 0;
    // The newest version this file system knows; appendTimeTicks asks a web
    // request to carry a time value against caches.
    virtual std::shared_ptr<FSRequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                         int32_t timeout) = 0;
    virtual std::shared_ptr<FSClearCacheFilesOperation> ClearCacheFilesAsync(
        const std::shared_ptr<const PackageManifest>& manifest, const ClearCacheFilesOptions& options) = 0;
    virtual std::shared_ptr<FSDownloadFileOperation> DownloadFileAsync(const PackageBundle& bundle,
                                                                       const DownloadFileOptions& options) = 0;
    // Downloads first where the file system does so on demand.
    virtual std::shared_ptr<FSLoadBundleOperation> LoadBundleFile(const PackageBundle& bundle) = 0;

    // --- Life cycle ---
    // Once per parameter, before OnCreate; a name the file system does not
    // read logs the warning "Invalid parameter : " + name. A value of the
    // wrong kind throws (std::bad_any_cast); CreateFileSystem catches it.
    virtual void SetParameter(const std::string& name, const std::any& value) = 0;
    // An empty root means the file system's default root.
    virtual void OnCreate(const std::string& packageName, const std::string& packageRoot) = 0;
    virtual void OnDestroy() = 0;

    // --- Queries ---
    virtual bool OwnsBundle(const PackageBundle& bundle) = 0;
    virtual bool Exists(const PackageBundle& bundle) = 0;  // present locally
    virtual bool NeedDownload(const PackageBundle& bundle) = 0;
    virtual bool NeedUnpack(const PackageBundle& bundle) = 0;
    virtual bool NeedImport(const PackageBundle& bundle) = 0;
    virtual std::string GetBundleFilePath(const PackageBundle& bundle) = 0;
    virtual std::vector<uint8_t> ReadBundleFileData(const PackageBundle& bundle) = 0;  // decrypted where needed
    virtual std::string ReadBundleFileText(const PackageBundle& bundle) = 0;
};

}  // namespace qel
