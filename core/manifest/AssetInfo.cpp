/*
 * Builds an info in its valid or invalid form and answers its text queries from the manifest
 * record it points to, or with an empty text when there is none.
 */
#include "core/manifest/AssetInfo.h"

#include "core/manifest/PackageAsset.h"
#include "core/manifest/PackageManifest.h"
#include "engine/runtime/Type.h"

#include <stdexcept>
#include <string_view>

namespace qel {

namespace {
// Address and AssetPath return references, so the invalid case needs a string that outlives the
// call.
const std::string EmptyText;
}

AssetInfo::AssetInfo(std::string packageName, std::shared_ptr<const PackageManifest> manifest,
                     const PackageAsset* packageAsset, const engine::Type* assetType)
    : _manifest(std::move(manifest)),
      _packageAsset(packageAsset),
      _packageName(std::move(packageName)),
      _assetType(assetType) {
    // Tests the members because the manifest parameter has already been moved from.
    if (!_packageAsset || !_manifest) throw std::logic_error("Should never get here !");
}

AssetInfo::AssetInfo(std::string packageName, std::string error)
    : _packageName(std::move(packageName)), _error(std::move(error)) {}

const std::string& AssetInfo::Address() const { return _packageAsset ? _packageAsset->Address : EmptyText; }

const std::string& AssetInfo::AssetPath() const { return _packageAsset ? _packageAsset->AssetPath : EmptyText; }

const std::string& AssetInfo::ProviderKey() const {
    // Empty means not built yet, as a built key has at least its brackets. The key is kept from
    // then on, so the asset type has to be set before the first read.
    if (_providerGUID.empty()) {
        // The full name: two types that share a short name must not share a provider.
        const std::string_view typeName = _assetType ? std::string_view(_assetType->FullName()) : "null";
        _providerGUID.append("[").append(AssetPath()).append("][").append(typeName).append("]");
    }
    return _providerGUID;
}

}  // namespace qel
