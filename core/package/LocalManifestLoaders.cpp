/*
 * Keeps named loaders in one process-wide list and asks them in turn until one gives a load.
 */
#include "core/package/LocalManifestLoaders.h"

#include <utility>
#include <vector>

namespace qel {

namespace {
// Registration order, so which loader answers first never depends on hashing.
std::vector<std::pair<std::string, LocalManifestLoaders::Loader>>& Loaders() {
    static std::vector<std::pair<std::string, LocalManifestLoaders::Loader>> loaders;
    return loaders;
}
}  // namespace

void LocalManifestLoaders::Register(const std::string& name, Loader loader) {
    for (auto& [existing, registered] : Loaders()) {
        if (existing == name) {
            // Assigned in place, so the new loader keeps the old one's turn in the order.
            registered = std::move(loader);
            return;
        }
    }
    Loaders().emplace_back(name, std::move(loader));
}

std::shared_ptr<FSLoadPackageManifestOperation> LocalManifestLoaders::CreateLoad(
    const std::shared_ptr<IFileSystem>& fileSystem, const std::string& packageVersion, bool builtin) {
    for (const auto& [name, loader] : Loaders()) {
        // A null answer passes the question on to the next loader; the first non-null one ends the
        // search.
        if (auto load = loader(fileSystem, packageVersion, builtin)) return load;
    }
    return nullptr;
}

}  // namespace qel
