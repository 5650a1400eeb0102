#pragma once
// What the by-locations and by-tags clears share: the active-manifest
// check, reading the parameter as texts, and deleting the bundles the kind
// selects from them, spread over frames. A kind only says which recorded
// bundles its texts select. Main thread only.

#include "filesystems/cache/ClearCacheBundleFilesOperationBase.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class ClearCacheBundleFilesByTextsOperation : public ClearCacheBundleFilesOperationBase {
public:
    enum class ESteps : int32_t {
        None = 0,
        CheckManifest = 1,
        CheckArgs = 2,
        GetClearCacheFiles = 3,
        ClearFilterCacheFiles = 4,
        Done = 5
    };

protected:
    ClearCacheBundleFilesByTextsOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                          std::shared_ptr<const PackageManifest> manifest, std::any clearParam);

    void InternalStart() override;
    void InternalUpdate() override;
    // The GUIDs the deleting step walks, chosen in one update from _texts.
    virtual std::vector<std::string> Select(const DefaultCacheFileSystem& fileSystem) const = 0;

    std::shared_ptr<const PackageManifest> _manifest;  // the active one; null when none
    std::vector<std::string> _texts;                   // written by CheckArgs

private:
    std::any _clearParam;  // one text, a list or an array of texts
    ESteps _steps = ESteps::None;
};

}  // namespace qel
