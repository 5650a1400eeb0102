#include "engine/net/Caching.h"

#include "engine/runtime/Application.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qel::engine {

namespace {
std::string& Root() {
    static std::string root;
    return root;
}
}  // namespace

std::string Caching::CacheRoot() {
    if (!Root().empty()) return Root();
    const auto& persistent = Application::PersistentDataPath();
    return persistent.empty() ? std::string() : persistent + "/WebCache";
}

void Caching::SetCacheRoot(std::string root) { Root() = std::move(root); }

std::string Caching::CachedFilePath(const Hash128& hash) {
    const auto root = CacheRoot();
    if (root.empty() || !hash.IsValid()) return {};
    return root + "/" + hash.ToString() + ".bundle";
}

bool Caching::IsVersionCached(const Hash128& hash) {
    const auto path = CachedFilePath(hash);
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool Caching::Store(const Hash128& hash, const std::vector<uint8_t>& bytes) {
    const auto path = CachedFilePath(hash);
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(CacheRoot(), ec);
    const std::string temp = path + ".part";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (written && closed) std::filesystem::rename(temp, path, ec);
    if (!written || !closed || ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

void Caching::Remove(const Hash128& hash) {
    const auto path = CachedFilePath(hash);
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
}

bool Caching::ClearCache() {
    const auto root = CacheRoot();
    if (root.empty()) return false;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return !ec;
}

}  // namespace qel::engine
