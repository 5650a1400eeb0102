#include "filesystems/editor/LoadEditorPackageHashOperation.h"

#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/editor/DefaultEditorFileSystem.h"

#include <cstdint>
#include <vector>

namespace qel {

using Helper = CacheManifestFileHelper;

LoadEditorPackageHashOperation::LoadEditorPackageHashOperation(std::shared_ptr<DefaultEditorFileSystem> fileSystem,
                                                               std::string packageVersion)
    : _fileSystem(fileSystem), _packageVersion(std::move(packageVersion)) {}

void LoadEditorPackageHashOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void LoadEditorPackageHashOperation::InternalStart() { _steps = ESteps::LoadHash; }

void LoadEditorPackageHashOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::LoadHash: {
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) return Fail("The editor file system is destroyed !");
            const std::string path = fileSystem->GetEditorPackageHashFilePath(_packageVersion);
            std::vector<uint8_t> bytes;
            const auto read = path.empty() ? Helper::EReadResult::Missing
                                           : Helper::ReadBoundedFile(path, Helper::HashFileMaxBytes, bytes);
            if (read == Helper::EReadResult::Missing)
                return Fail("Can not found simulation package hash file : " + path);
            if (read == Helper::EReadResult::TooLarge)
                return Fail("Simulation package hash file is too large : " + path);
            // As a text read gives it: a leading byte-order mark is not part of the hash.
            size_t start = 0;
            if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
            PackageHash.assign(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
