/*
 * Prepares the built-in file system as a chain of child operations driven by repeated updates.
 * When manifest copying is on, it reads the built-in version, then the hash for that version, and
 * copies the hash and manifest files out, checking both against that hash. It then initialises the
 * unpack file system and, unless the catalog is disabled, records the catalog's entries in the
 * file system. The order matters: the version names both files, and the hash must be known before
 * either copy can be checked. Any failing step ends the whole operation with that step's error.
 */
#include "filesystems/builtin/BuiltinFSInitializeOperation.h"

#include "core/manifest/ManifestConstants.h"
#include "core/manifest/ManifestTools.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "filesystems/builtin/CopyBuiltinFileOperation.h"
#include "filesystems/builtin/DefaultBuiltinFileSystem.h"
#include "filesystems/builtin/LoadBuiltinCatalogFileOperation.h"
#include "filesystems/builtin/RequestBuiltinPackageHashOperation.h"
#include "filesystems/builtin/RequestBuiltinPackageVersionOperation.h"
#include "filesystems/cache/CacheManifestFileHelper.h"

#include <span>
#include <string>

namespace qel {

using Helper = CacheManifestFileHelper;

// Only a weak reference is kept, so a pending initialisation does not keep the file system alive.
BuiltinFSInitializeOperation::BuiltinFSInitializeOperation(std::shared_ptr<DefaultBuiltinFileSystem> fileSystem)
    : _fileSystem(fileSystem) {}

// Moves to Done as well as setting the status, so that a later InternalUpdate returns at once and
// can't overwrite the error.
void BuiltinFSInitializeOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

// A file system that is already gone also takes the InitUnpackFileSystem branch; the first
// InternalUpdate then finds it missing and fails.
void BuiltinFSInitializeOperation::InternalStart() {
    const auto fileSystem = _fileSystem.lock();
    _steps = fileSystem && fileSystem->CopyBuiltinPackageManifest() ? ESteps::LoadBuiltinPackageVersion
                                                                    : ESteps::InitUnpackFileSystem;
}

// The steps are separate ifs in running order, not else branches, so a step that finishes falls
// through to the next one in the same call. A step still waiting returns, and the next update
// comes back to it through _steps.
void BuiltinFSInitializeOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;
    // Locked once per call, which keeps the file system alive for all the steps below.
    const auto fileSystem = _fileSystem.lock();
    if (!fileSystem) return Fail("The builtin file system is destroyed !");

    if (_steps == ESteps::LoadBuiltinPackageVersion) {
        // The child is created on the first pass only; later updates find the pointer set and go
        // on with the same operation. The other steps work this way too.
        if (!_requestBuiltinPackageVersionOp) {
            _requestBuiltinPackageVersionOp = std::make_shared<RequestBuiltinPackageVersionOperation>(fileSystem);
            _requestBuiltinPackageVersionOp->StartOperation();
            AddChildOperation(_requestBuiltinPackageVersionOp);
        }
        _requestBuiltinPackageVersionOp->UpdateOperation();
        if (!_requestBuiltinPackageVersionOp->IsDone()) return;
        if (_requestBuiltinPackageVersionOp->Status() != EOperationStatus::Succeeded)
            return Fail(_requestBuiltinPackageVersionOp->Error());
        _packageVersion = _requestBuiltinPackageVersionOp->PackageVersion;
        _steps = ESteps::CopyBuiltinPackageHash;
    }

    if (_steps == ESteps::CopyBuiltinPackageHash) {
        // Both copies are checked against the built-in hash text: a torn or
        // stale copy in the cache is replaced, never trusted.
        if (!_requestBuiltinPackageHashOp) {
            _requestBuiltinPackageHashOp =
                std::make_shared<RequestBuiltinPackageHashOperation>(fileSystem, _packageVersion);
            _requestBuiltinPackageHashOp->StartOperation();
            AddChildOperation(_requestBuiltinPackageHashOp);
        }
        // This step covers two children, so it is entered again while the copy is running. The
        // guard then skips the hash request, which has already finished.
        if (!_requestBuiltinPackageHashOp->IsDone()) {
            _requestBuiltinPackageHashOp->UpdateOperation();
            if (!_requestBuiltinPackageHashOp->IsDone()) return;
            if (_requestBuiltinPackageHashOp->Status() != EOperationStatus::Succeeded)
                return Fail(_requestBuiltinPackageHashOp->Error());
        }
        if (!_copyBuiltinHashFileOp) {
            const std::string fileName =
                QelAssetSettingsData::GetPackageHashFileName(fileSystem->PackageName(), _packageVersion);
            // The destination comes back empty when no path under the root can be formed from the
            // file name, and the step fails before anything is copied.
            const auto dest = PathUtility::JoinUnderRoot(fileSystem->GetCopyBuiltinPackageManifestDestRoot(), fileName);
            const std::string source = fileSystem->GetBuiltinPackageHashFilePath(_packageVersion);
            if (!dest || source.empty()) return Fail("Invalid builtin package hash file name : " + fileName);
            // Kept in a member because the copy may finish in a later update, when this block is
            // skipped and its locals are gone.
            _hashCopyPath = *dest;
            _copyBuiltinHashFileOp = std::make_shared<CopyBuiltinFileOperation>(
                source, _hashCopyPath, Helper::HashFileMaxBytes,
                [hash = _requestBuiltinPackageHashOp->PackageHash](std::span<const uint8_t> bytes) {
                    // Read as the hash readers read it: a leading byte-order mark is not part of the text.
                    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
                        bytes = bytes.subspan(3);
                    // The match is exact once the mark is removed: EF BB BF 61 62 is compared as
                    // "ab", while "ab" followed by a line break would not match the hash "ab".
                    return std::string(bytes.begin(), bytes.end()) == hash;
                });
            _copyBuiltinHashFileOp->StartOperation();
            AddChildOperation(_copyBuiltinHashFileOp);
        }
        _copyBuiltinHashFileOp->UpdateOperation();
        if (!_copyBuiltinHashFileOp->IsDone()) return;
        if (_copyBuiltinHashFileOp->Status() != EOperationStatus::Succeeded)
            return Fail(_copyBuiltinHashFileOp->Error());
        // Registered only after the copy has succeeded, so a failed copy's path is not marked to
        // be kept.
        fileSystem->KeepCopyOnUpgradeClear(_hashCopyPath);
        _steps = ESteps::CopyBuiltinPackageManifest;
    }

    if (_steps == ESteps::CopyBuiltinPackageManifest) {
        if (!_copyBuiltinManifestFileOp) {
            const std::string fileName =
                QelAssetSettingsData::GetManifestBinaryFileName(fileSystem->PackageName(), _packageVersion);
            // Uses the same destination root as the hash copy, so the two files end up under one
            // root.
            const auto dest = PathUtility::JoinUnderRoot(fileSystem->GetCopyBuiltinPackageManifestDestRoot(), fileName);
            const std::string source = fileSystem->GetBuiltinPackageManifestFilePath(_packageVersion);
            if (!dest || source.empty()) return Fail("Invalid builtin package manifest file name : " + fileName);
            _manifestCopyPath = *dest;
            // The copy must be the manifest the hash names, as the cache's manifest load will check.
            _copyBuiltinManifestFileOp = std::make_shared<CopyBuiltinFileOperation>(
                source, _manifestCopyPath, ManifestConstants::FileMaxSize,
                [hash = _requestBuiltinPackageHashOp->PackageHash](std::span<const uint8_t> bytes) {
                    return ManifestTools::VerifyManifestData(bytes, hash);
                });
            _copyBuiltinManifestFileOp->StartOperation();
            AddChildOperation(_copyBuiltinManifestFileOp);
        }
        _copyBuiltinManifestFileOp->UpdateOperation();
        if (!_copyBuiltinManifestFileOp->IsDone()) return;
        if (_copyBuiltinManifestFileOp->Status() != EOperationStatus::Succeeded)
            return Fail(_copyBuiltinManifestFileOp->Error());
        fileSystem->KeepCopyOnUpgradeClear(_manifestCopyPath);
        _steps = ESteps::InitUnpackFileSystem;
    }

    if (_steps == ESteps::InitUnpackFileSystem) {
        if (!_initUnpackFileSystemOp) {
            // Runs whether or not the manifest was copied.
            _initUnpackFileSystemOp = fileSystem->InitializeUnpackFileSystem();
            _initUnpackFileSystemOp->StartOperation();
            AddChildOperation(_initUnpackFileSystemOp);
        }
        _initUnpackFileSystemOp->UpdateOperation();
        // The only step that passes on its child's progress; the others leave the value as it is.
        SetProgress(_initUnpackFileSystemOp->Progress());
        if (!_initUnpackFileSystemOp->IsDone()) return;
        if (_initUnpackFileSystemOp->Status() != EOperationStatus::Succeeded)
            return Fail(_initUnpackFileSystemOp->Error());
        // Without a catalog the operation succeeds here and records no entries.
        if (fileSystem->DisableCatalogFile()) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
        _steps = ESteps::LoadCatalogFile;
    }

    if (_steps == ESteps::LoadCatalogFile) {
        if (!_loadBuiltinCatalogFileOp) {
            _loadBuiltinCatalogFileOp = std::make_shared<LoadBuiltinCatalogFileOperation>(fileSystem);
            _loadBuiltinCatalogFileOp->StartOperation();
            AddChildOperation(_loadBuiltinCatalogFileOp);
        }
        _loadBuiltinCatalogFileOp->UpdateOperation();
        if (!_loadBuiltinCatalogFileOp->IsDone()) return;
        if (_loadBuiltinCatalogFileOp->Status() != EOperationStatus::Succeeded)
            return Fail(_loadBuiltinCatalogFileOp->Error());
        const auto& catalog = _loadBuiltinCatalogFileOp->Catalog;
        // Success of the load does not by itself prove that a catalog is there, so this is tested
        // before it is dereferenced.
        if (!catalog) return Fail("Fatal error : catalog is null !");
        // Checked before the loop, so a catalog of another package adds no entry to the file
        // system.
        if (catalog->PackageName != fileSystem->PackageName())
            return Fail("Catalog file package name " + catalog->PackageName +
                        " cannot match the file system package name " + fileSystem->PackageName());
        for (const auto& entry : catalog->Wrappers)
            fileSystem->RecordCatalogFile(entry.BundleGUID, DefaultBuiltinFileSystem::BundleFileEntry(entry.FileName));
        // Success is set after the loop, so whoever sees it finds all the entries recorded.
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Succeeded);
    }
}

}  // namespace qel
