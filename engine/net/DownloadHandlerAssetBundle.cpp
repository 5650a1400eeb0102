#include "engine/net/DownloadHandlerAssetBundle.h"

#include "engine/bundle/AssetBundle.h"
#include "engine/net/Caching.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qel::engine {

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(std::string url, uint32_t crc, uint64_t maxBytes)
    : DownloadHandlerBuffer(maxBytes), _url(std::move(url)), _crc(crc) {}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(std::string url, Hash128 hash, uint32_t crc, uint64_t maxBytes)
    : DownloadHandlerBuffer(maxBytes), _url(std::move(url)), _hash(hash), _crc(crc) {}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle() {
    // A body written for the cache but never taken is not a cached bundle.
    std::error_code ec;
    if (_cacheTempWritten && !_taken) std::filesystem::remove(_cacheTemp, ec);
}

std::string DownloadHandlerAssetBundle::CachedSourcePath() {
    _fromCache = Caching::IsVersionCached(_hash);
    if (_fromCache) return Caching::CachedFilePath(_hash);
    // Decided here, on the main thread: the cache root is main-thread state.
    const auto path = Caching::CachedFilePath(_hash);
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(Caching::CacheRoot(), ec);
        // Unique: two requests for one hash must not write the same file.
        static std::atomic<uint64_t> counter{0};
        _cacheTemp = path + ".part-" + std::to_string(counter.fetch_add(1));
    }
    return {};
}

std::function<void()> DownloadHandlerAssetBundle::PrepareComplete(bool success) {
    if (!success || _cacheTemp.empty()) return {};
    // The disk write of a large body happens here, off the main thread and
    // outside the lock that an abort takes.
    const auto& bytes = Data();
    bool written = false;
    if (std::FILE* file = std::fopen(_cacheTemp.c_str(), "wb")) {
        written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        written = std::fclose(file) == 0 && written;
    }
    std::error_code ec;
    if (!written) {
        std::filesystem::remove(_cacheTemp, ec);
        return {};
    }
    _cacheTempPrepared = true;
    return [temp = _cacheTemp] {
        std::error_code removeError;
        std::filesystem::remove(temp, removeError);
    };
}

bool DownloadHandlerAssetBundle::OnComplete(bool success, std::string& error) {
    DownloadHandlerBuffer::OnComplete(success, error);
    _cacheTempWritten = success && _cacheTempPrepared;
    return true;
}

std::function<void()> DownloadHandlerAssetBundle::OnAbortRequested() {
    // The body stays: PrepareComplete may be reading it right now. It is
    // freed with the handler, and Bundle() no longer touches it.
    _aborted = true;
    return {};
}

std::shared_ptr<AssetBundle> DownloadHandlerAssetBundle::Bundle() {
    if (_taken) return _bundle;
    _taken = true;
    if (_aborted || Data().empty()) return nullptr;
    _bundle = AssetBundle::LoadFromMemory(TakeData(), _crc);
    if (_bundle) {
        const auto slash = _url.find_last_of('/');
        _bundle->SetName(slash == std::string::npos ? _url : _url.substr(slash + 1));
    }
    if (_hash.IsValid()) {
        // Keep only what loaded; a cached copy that no longer loads goes.
        std::error_code ec;
        if (_cacheTempWritten) {
            if (_bundle) std::filesystem::rename(_cacheTemp, Caching::CachedFilePath(_hash), ec);
            if (!_bundle || ec) std::filesystem::remove(_cacheTemp, ec);
        }
        if (!_bundle && _fromCache) Caching::Remove(_hash);
    }
    return _bundle;
}

}  // namespace qel::engine
