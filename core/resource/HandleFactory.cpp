/*
 * Looks up a creator by runtime type and calls it with the provider. The table is built on the
 * first request and reused unchanged afterwards, so a new handle kind needs its own Register line
 * in Creators.
 */
#include "core/resource/HandleFactory.h"

#include "core/resource/AllAssetsHandle.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/RawFileHandle.h"
#include "core/resource/SceneHandle.h"
#include "core/resource/SubAssetsHandle.h"
#include "core/utility/NotImplemented.h"
#include "engine/runtime/Type.h"

#include <functional>
#include <unordered_map>

namespace qel {

namespace {

using Creator = std::function<std::shared_ptr<HandleBase>(const std::shared_ptr<ProviderOperation>&)>;

// THandle must be constructible from a provider pointer and derive from HandleBase. Registering a
// type twice keeps the first creator, as emplace does not overwrite.
template <typename THandle>
void Register(std::unordered_map<const engine::Type*, Creator>& map) {
    map.emplace(engine::TypeOf<THandle>(),
                [](const std::shared_ptr<ProviderOperation>& provider) { return std::make_shared<THandle>(provider); });
}

const std::unordered_map<const engine::Type*, Creator>& Creators() {
    static const auto creators = [] {
        std::unordered_map<const engine::Type*, Creator> map;
        Register<AssetHandle>(map);
        Register<SceneHandle>(map);
        Register<SubAssetsHandle>(map);
        Register<AllAssetsHandle>(map);
        Register<RawFileHandle>(map);
        return map;
    }();
    return creators;
}

}  // namespace

std::shared_ptr<HandleBase> HandleFactory::CreateHandle(const std::shared_ptr<ProviderOperation>& provider,
                                                        const engine::Type* type) {
    const auto& creators = Creators();
    // Matches the exact Type pointer, so asking for a base such as HandleBase finds nothing. A
    // null type ends in the exception too, with "null" as its name.
    const auto it = creators.find(type);
    if (it == creators.end())
        throw NotImplemented("Handle type " + (type ? type->FullName() : std::string("null")) + " is not supported.");
    return it->second(provider);
}

}  // namespace qel
