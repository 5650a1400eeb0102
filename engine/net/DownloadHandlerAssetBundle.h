#pragma once
// Receives a bundle container and loads it when the bundle is taken.
//
// With a 128-bit hash the engine's web cache (Caching) is used: a cached
// copy is served without a transfer, and a freshly received container is
// written to the cache's temporary file on the network thread when the
// transfer ends (outside the transfer's lock, so an abort never waits for
// the disk), then kept once it has loaded. The CRC (0 = none) is checked
// on every load. The body is bounded by maxBytes (the expected size when
// known). The container is never loaded during the transfer: Bundle() loads
// it on the main thread, once, on first access after the request is done,
// and only when the request succeeded.

#include "engine/net/DownloadHandlerBuffer.h"
#include "engine/net/Hash128.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel::engine {

class AssetBundle;

class DownloadHandlerAssetBundle : public DownloadHandlerBuffer {
public:
    DownloadHandlerAssetBundle(std::string url, uint32_t crc, uint64_t maxBytes = MaxDefaultBytes);
    DownloadHandlerAssetBundle(std::string url, Hash128 hash, uint32_t crc, uint64_t maxBytes = MaxDefaultBytes);
    ~DownloadHandlerAssetBundle() override;

    // --- Main thread ---
    // The cached file that a request should read instead of the URL, or
    // empty; WebRequest asks when it sends.
    std::string CachedSourcePath();
    // The loaded bundle, or null when the request failed or the body was
    // not a sound container. The received bytes are handed to the bundle.
    std::shared_ptr<AssetBundle> Bundle();

protected:
    std::function<void()> PrepareComplete(bool success) override;
    bool OnComplete(bool success, std::string& error) override;
    std::function<void()> OnAbortRequested() override;

private:
    std::string _url;
    Hash128 _hash;  // zero: no web cache
    uint32_t _crc;
    bool _fromCache = false;          // the request reads the cached file
    bool _taken = false;              // Bundle() has run
    bool _aborted = false;            // main thread: the body may still be read by PrepareComplete
    std::string _cacheTemp;           // where the network thread writes a fresh body for the cache; empty: none
    bool _cacheTempPrepared = false;  // network thread: PrepareComplete wrote it
    bool _cacheTempWritten = false;   // network thread, published by done
    std::shared_ptr<AssetBundle> _bundle;
};

}  // namespace qel::engine
