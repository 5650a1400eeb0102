#pragma once
// Loads one engine bundle straight from its URL (web builds): the engine's
// bundle handler receives the container, checks its CRC and, unless the
// web cache is disabled, keeps it in the engine's web cache under the
// bundle's file hash. The body is bounded by the bundle's file size. No
// total deadline (the engine's connect timeout and stall limit hold). The
// container is parsed only when the request succeeded. Result() holds the bundle on success; the caller takes it over.
// Owned by its caller. Main thread only.

#include "core/manifest/PackageBundle.h"
#include "core/web/NativeWebRequestOperation.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/net/DownloadHandlerAssetBundle.h"

#include <memory>
#include <string>

namespace qel {

class NativeAssetBundleRequestOperation : public NativeWebRequestOperation {
public:
    enum class ESteps { None = 0, CreateRequest = 1, Download = 2, Done = 3 };

    NativeAssetBundleRequestOperation(const PackageBundle& packageBundle, bool disableNativeWebCache, std::string url);

    const std::shared_ptr<engine::AssetBundle>& Result() const { return _result; }  // null unless succeeded

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    bool CreateWebRequest();
    std::shared_ptr<engine::DownloadHandlerAssetBundle> CreateWebDownloadHandler() const;

    std::shared_ptr<engine::DownloadHandlerAssetBundle> _downloadhandler;  // also held by the request
    PackageBundle _packageBundle;  // a copy: the operation may outlive the manifest
    bool _disableNativeWebCache;
    ESteps _steps = ESteps::None;
    std::shared_ptr<engine::AssetBundle> _result;
};

}  // namespace qel
