#include "filesystems/editor/LoadEditorPackageVersionOperation.h"

#include "core/utility/PackageVersionRule.h"
#include "core/web/NativeWebTextRequestOperation.h"
#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/editor/DefaultEditorFileSystem.h"

#include <cstdint>
#include <vector>

namespace qel {

using Helper = CacheManifestFileHelper;

LoadEditorPackageVersionOperation::LoadEditorPackageVersionOperation(
    std::shared_ptr<DefaultEditorFileSystem> fileSystem)
    : _fileSystem(fileSystem) {}

void LoadEditorPackageVersionOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void LoadEditorPackageVersionOperation::InternalStart() { _steps = ESteps::LoadVersion; }

void LoadEditorPackageVersionOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::LoadVersion: {
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) return Fail("The editor file system is destroyed !");
            const std::string path = fileSystem->GetEditorPackageVersionFilePath();
            std::vector<uint8_t> bytes;
            const auto read =
                path.empty() ? Helper::EReadResult::Missing
                             : Helper::ReadBoundedFile(path, NativeWebTextRequestOperation::SmallTextMaxBytes, bytes);
            if (read == Helper::EReadResult::Missing)
                return Fail("Can not found simulation package version file : " + path);
            if (read == Helper::EReadResult::TooLarge)
                return Fail("Simulation package version file is too large : " + path);
            // As a text read gives it: a leading byte-order mark is not part of the version.
            size_t start = 0;
            if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
            const std::string text(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
            // The version names the hash and manifest files next.
            if (PackageVersionRule::Trim(text).empty())
                return Fail("Simulation package version file content is empty !");
            auto version = PackageVersionRule::Normalize(text);
            if (!version) return Fail("Simulation package version file content is invalid !");
            PackageVersion = std::move(*version);
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
