/*
 * Fixes one deterministic download set so that separate benchmarks fetch identical bytes.
 * PublishDownloadPackage runs the seeded generator twice: the first pass fills the manifest with
 * hashes, checksums and sizes, the second writes the files under the names that manifest yields.
 * One buffer is reused throughout, so the whole set is never held in memory. The serialised
 * manifest, its MD5 and the version text are written last, and the returned names let a caller
 * request the bundles directly.
 */
#pragma once
// Shared by the download benchmarks (bench/cache, bench/facade): version
// "v1" of package "pkg", 64 bundles of 4 MiB of random bytes, published
// into a folder a web server serves (bundles by their hash file names, the
// manifest, its hash, the version file), and remote services that address
// that server. Main thread only.

#include "core/filesystem/IRemoteServices.h"
#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "core/utility/CRC32Algorithm.h"
#include "core/utility/HashUtility.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel::bench {

constexpr int DownloadFiles = 64;
// Keep this a multiple of 8, because the fill loops write whole 64-bit words and would leave a
// shorter tail untouched.
constexpr size_t DownloadFileBytes = size_t{4} << 20;
constexpr int DownloadConcurrency = 8;
inline const std::string DownloadPackage = "pkg";
inline const std::string DownloadVersion = "v1";

// Advances the caller's state in place by xorshift; a zero state would stay zero for good, so the
// seed must be nonzero.
inline uint64_t Next(uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

inline void WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // One write must take everything: a short count ends the process just as an error does, so
    // callers carry on only with complete files.
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

inline void WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteWhole(path, bytes.data(), bytes.size());
}

class BenchRemoteServices : public IRemoteServices {
public:
    explicit BenchRemoteServices(std::string base) : _base(std::move(base)) {}
    // The base must come without a trailing slash, as one is added here; main and fallback give
    // the same URL.
    std::string GetRemoteMainURL(const std::string& fileName) override { return _base + "/" + fileName; }
    std::string GetRemoteFallbackURL(const std::string& fileName) override { return _base + "/" + fileName; }

private:
    std::string _base;
};

// Writes the package into `serve`; returns the bundle file names in manifest order.
inline std::vector<std::string> PublishDownloadPackage(const std::string& serve) {
    auto manifest = std::make_shared<PackageManifest>();
    manifest->FileVersion = "2025.9.30";
    manifest->OutputNameStyle = EOutputNameStyle::HashName;
    manifest->BuildBundleType = EBuildBundleType::AssetBundle;
    manifest->PackageName = DownloadPackage;
    manifest->PackageVersion = DownloadVersion;
    manifest->PrepareAssetList(DownloadFiles);
    for (int i = 0; i < DownloadFiles; ++i) {
        PackageAsset asset;
        asset.AssetPath = "Assets/Bench/a" + std::to_string(i) + ".prefab";
        // Asset i points at bundle i by index, so the bundles below must be filled in the same
        // order.
        asset.BundleID = i;
        manifest->FillAsset(std::move(asset), false);
    }
    manifest->PrepareBundleList(DownloadFiles);
    std::vector<uint8_t> content(DownloadFileBytes);
    uint64_t x = 0xD1B54A32D192ED03ull;
    for (int i = 0; i < DownloadFiles; ++i) {
        for (size_t b = 0; b + 8 <= content.size(); b += 8) {
            const uint64_t v = Next(x);
            std::memcpy(content.data() + b, &v, 8);
        }
        PackageBundle bundle;
        bundle.BundleName = "bench/b" + std::to_string(i) + ".bundle";
        bundle.FileHash = HashUtility::BytesMD5(content);
        bundle.FileCRC = CRC32Algorithm::Compute(content);
        bundle.FileSize = static_cast<int64_t>(content.size());
        manifest->FillBundle(std::move(bundle));
    }
    manifest->Initialize();
    // The bytes again, now under the names the manifest gives them.
    std::vector<std::string> names;
    // Restarting from the first pass's seed, with the same number of draws per bundle, reproduces
    // the bytes already hashed. A different seed, an extra draw or a reordered BundleList would
    // leave files that don't match their FileHash and FileCRC.
    x = 0xD1B54A32D192ED03ull;
    for (const auto& bundle : manifest->BundleList) {
        for (size_t b = 0; b + 8 <= content.size(); b += 8) {
            const uint64_t v = Next(x);
            std::memcpy(content.data() + b, &v, 8);
        }
        WriteBytesFile(serve + "/" + bundle.FileName(), content);
        names.push_back(bundle.FileName());
    }
    const std::string prefix = serve + "/" + DownloadPackage;
    const std::vector<uint8_t> manifestBytes = ManifestTools::SerializeToBinaryBytes(*manifest, nullptr);
    WriteBytesFile(prefix + "_" + DownloadVersion + ".bytes", manifestBytes);
    // Hashed from the same buffer that was just written; the three files become pkg_v1.bytes,
    // pkg_v1.hash and pkg.version.
    const std::string hash = HashUtility::BytesMD5(manifestBytes);
    WriteBytesFile(prefix + "_" + DownloadVersion + ".hash", std::vector<uint8_t>(hash.begin(), hash.end()));
    WriteBytesFile(prefix + ".version", std::vector<uint8_t>(DownloadVersion.begin(), DownloadVersion.end()));
    return names;
}

}  // namespace qel::bench
