#pragma once
// The engine's web bundle cache: bundles fetched through a bundle download
// handler with a 128-bit hash are kept under the cache root, one file per
// hash, and served from there by later requests with the same hash. Only
// a container that loaded (its CRC checked) is stored, through a temporary
// file; a stored file that no longer loads is dropped. The root defaults
// to "WebCache" under the persistent data folder; with neither set the
// cache is off. Main thread only.

#include "engine/net/Hash128.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel::engine {

class Caching {
public:
    static std::string CacheRoot();
    static void SetCacheRoot(std::string root);  // empty: back to the default
    static bool Enabled() { return !CacheRoot().empty(); }

    // Empty when the cache is off or the hash is the zero hash.
    static std::string CachedFilePath(const Hash128& hash);
    static bool IsVersionCached(const Hash128& hash);
    static bool Store(const Hash128& hash, const std::vector<uint8_t>& bytes);
    static void Remove(const Hash128& hash);
    static bool ClearCache();
};

}  // namespace qel::engine
