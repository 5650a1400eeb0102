/*
 * Builds a set of file names to keep and deletes the other files directly in the manifest folder,
 * all in one update. The set holds the application footprint, the two files of the active version
 * and, when the last-valid-version file is readable, that file with the two files of the version
 * it names. DeleteFolderFiles of the clear-all operation does the deleting and asks the set about
 * each name.
 */
#include "filesystems/cache/ClearUnusedCacheManifestFilesOperation.h"

#include "core/manifest/PackageManifest.h"
#include "core/utility/PackageVersionRule.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/cache/ClearAllCacheManifestFilesOperation.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/DefaultCacheFileSystemDefine.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qel {

namespace {

// The version the rollback file names, or nothing for a missing, oversized
// or malformed file (which is then not kept).
std::optional<std::string> ReadLastValidVersion(const std::string& path) {
    using Helper = CacheManifestFileHelper;
    std::vector<uint8_t> bytes;
    // Read errors other than a missing file throw instead of giving nothing. That happens before
    // the deletion starts, so a version file that exists but cannot be read does not cost the
    // files it names.
    if (Helper::ReadBoundedFile(path, Helper::HashFileMaxBytes, bytes) != Helper::EReadResult::Ok) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A leading UTF-8 byte order mark takes three bytes and would otherwise reach Normalize as
    // part of the version.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return PackageVersionRule::Normalize(text);
}

}  // namespace

ClearUnusedCacheManifestFilesOperation::ClearUnusedCacheManifestFilesOperation(
    std::shared_ptr<DefaultCacheFileSystem> fileSystem, std::shared_ptr<const PackageManifest> manifest)
    : _fileSystem(fileSystem), _manifest(std::move(manifest)) {}

void ClearUnusedCacheManifestFilesOperation::InternalStart() { _steps = ESteps::CheckManifest; }

void ClearUnusedCacheManifestFilesOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CheckManifest:
            if (!_manifest) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("Can not found active package manifest !");
                return;
            }
            _steps = ESteps::ClearUnusedCacheFiles;
            [[fallthrough]];
        case ESteps::ClearUnusedCacheFiles: {
            // Set first, because each path below finishes the operation.
            _steps = ESteps::Done;
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) {
                SetStatus(EOperationStatus::Failed);
                SetError("The cache file system is destroyed !");
                return;
            }
            using Define = DefaultCacheFileSystemDefine;
            const std::string& root = fileSystem->GetCacheManifestFilesRoot();
            const std::string& packageName = _manifest->PackageName;
            // Names are only compared with the folder's entries, never
            // joined into a path, so an odd name can delete nothing else.
            std::unordered_set<std::string> kept = {Define::AppFootprintFileName};
            // Adds the manifest binary and the hash file of one version as a pair. If the active
            // and the last valid version are the same, the set simply absorbs the repeated names.
            auto keepVersion = [&](const std::string& version) {
                kept.insert(QelAssetSettingsData::GetManifestBinaryFileName(packageName, version));
                kept.insert(QelAssetSettingsData::GetPackageHashFileName(packageName, version));
            };
            // A version that Normalize rejects adds no names.
            if (const auto active = PackageVersionRule::Normalize(_manifest->PackageVersion)) keepVersion(*active);
            if (const auto lastValid =
                    ReadLastValidVersion(PathUtility::Combine(root, Define::LastValidPackageVersionFileName))) {
                // The version file and the files it names are kept together or not at all, so it
                // is not left pointing at files this clear has deleted.
                kept.insert(Define::LastValidPackageVersionFileName);
                keepVersion(*lastValid);
            }
            // The set must be complete by now, since a file whose name is not in it is deleted. It
            // is captured by reference, which holds because the predicate is used only during this
            // call.
            std::string error = ClearAllCacheManifestFilesOperation::DeleteFolderFiles(
                root, [&kept](const std::string& fileName) { return kept.contains(fileName); });
            if (!error.empty()) {
                SetStatus(EOperationStatus::Failed);
                SetError(std::move(error));
                return;
            }
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
