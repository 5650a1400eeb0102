#include "engine/net/DownloadHandlerAssetBundle.h"

#include "engine/bundle/AssetBundle.h"
#include "engine/net/Caching.h"

namespace qel::engine {

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(std::string url, uint32_t crc, uint64_t maxBytes)
    : DownloadHandlerBuffer(maxBytes), _url(std::move(url)), _crc(crc) {}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(std::string url, Hash128 hash, uint32_t crc, uint64_t maxBytes)
    : DownloadHandlerBuffer(maxBytes), _url(std::move(url)), _hash(hash), _crc(crc) {}

std::string DownloadHandlerAssetBundle::CachedSourcePath() {
    _fromCache = Caching::IsVersionCached(_hash);
    return _fromCache ? Caching::CachedFilePath(_hash) : std::string();
}

std::shared_ptr<AssetBundle> DownloadHandlerAssetBundle::Bundle() {
    if (_taken) return _bundle;
    _taken = true;
    if (Data().empty()) return nullptr;
    _bundle = AssetBundle::LoadFromMemory(Data(), _crc);
    if (_bundle) {
        const auto slash = _url.find_last_of('/');
        _bundle->SetName(slash == std::string::npos ? _url : _url.substr(slash + 1));
    }
    if (_hash.IsValid()) {
        // Keep only what loaded; a cached copy that no longer loads goes.
        if (_bundle && !_fromCache) Caching::Store(_hash, Data());
        if (!_bundle && _fromCache) Caching::Remove(_hash);
    }
    return _bundle;
}

}  // namespace qel::engine
