#pragma once
// Deletes, for each given asset location, the main bundle of the asset it
// names (not its dependencies), spread over frames; fails without an
// active manifest or with a parameter that is not texts. Main thread only.

#include "filesystems/cache/ClearCacheBundleFilesOperationBase.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class ClearCacheBundleFilesByLocationsOperation : public ClearCacheBundleFilesOperationBase {
public:
    ClearCacheBundleFilesByLocationsOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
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
    std::vector<std::string> _locations;               // written by CheckArgs
    ESteps _steps = ESteps::None;
};

}  // namespace qel
