#pragma once
// Deletes the recorded bundles that the active manifest lists with any of
// the given tags, spread over frames; bundles the manifest does not list
// stay. Fails without an active manifest or with a parameter that is not
// texts. Main thread only.

#include "filesystems/cache/ClearCacheBundleFilesOperationBase.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class ClearCacheBundleFilesByTagsOperation : public ClearCacheBundleFilesOperationBase {
public:
    ClearCacheBundleFilesByTagsOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                         std::shared_ptr<const PackageManifest> manifest, std::any clearParam);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    // The GUIDs the deleting step walks, chosen in one update.
    std::vector<std::string> Select(const DefaultCacheFileSystem& fileSystem) const;
    enum class ESteps {
        None = 0,
        CheckManifest = 1,
        CheckArgs = 2,
        GetClearCacheFiles = 3,
        ClearFilterCacheFiles = 4,
        Done = 5
    };

    std::shared_ptr<const PackageManifest> _manifest;  // the active one; null when none
    std::any _clearParam;                              // one text, a list or an array of texts
    std::vector<std::string> _tags;                    // written by CheckArgs
    ESteps _steps = ESteps::None;
};

}  // namespace qel
