// Cached-version activation and the last-valid-version file.
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/utility/PackageVersionRule.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/utility/ResourceReleaseLog.h"
#include "core/utility/StringUtility.h"
#include "facade/EasyPackage.h"
#include "filesystems/cache/CacheManifestFileHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace qel {

namespace {
namespace fs = std::filesystem;

// The file holds one version; a larger one is not ours.
constexpr int64_t VersionFileMaxBytes = 4096;

// Code points that are surrogates or lie above 0x10FFFF become U+FFFD, so the output is
// well-formed UTF-8 whatever the input holds. For example 0x20AC takes the three-byte branch: the
// top bits give E2, the middle six give 82 and the low six give AC.
void AppendUTF8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-8 of a file's bytes: a leading byte-order mark selects UTF-8, UTF-16
// or UTF-32 (either byte order); without one the bytes are UTF-8.
std::string DecodeText(const std::vector<uint8_t>& b) {
    const size_t n = b.size();
    std::string out;
    // This test has to come before the UTF-16 one, because the UTF-32 little-endian mark FF FE 00
    // 00 begins with the UTF-16 mark FF FE.
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
        // The bound leaves out an incomplete last unit: with n = 10 the loop reads the unit at 4
        // and drops the two bytes at 8 and 9.
        for (size_t i = 4; i + 3 < n; i += 4)
            AppendUTF8(out, b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (static_cast<uint32_t>(b[i + 3]) << 24));
        return out;
    }
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
        for (size_t i = 4; i + 3 < n; i += 4)
            AppendUTF8(out, (static_cast<uint32_t>(b[i]) << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]);
        return out;
    }
    const bool le = n >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    const bool be = n >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    if (le || be) {
        const auto unit = [&](size_t i) -> uint32_t { return le ? b[i] | (b[i + 1] << 8) : (b[i] << 8) | b[i + 1]; };
        for (size_t i = 2; i + 1 < n; i += 2) {
            uint32_t cp = unit(i);
            // A high surrogate joins the next unit only when that one is a low surrogate. D83D
            // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of 2 skips
            // the low half. An unpaired surrogate stays in cp, and AppendUTF8 turns it into
            // U+FFFD.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < n) {
                const uint32_t low = unit(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            AppendUTF8(out, cp);
        }
        return out;
    }
    size_t start = n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    out.assign(reinterpret_cast<const char*>(b.data()) + start, n - start);
    // Bytes that are already valid UTF-8 come back unchanged; DecodeUTF8 runs only on the others.
    return StringUtility::IsValidUTF8(out) ? out : StringUtility::DecodeUTF8(out);
}

// Reads errno, so a caller must restore the value it wants reported if another call may have
// changed it. EIO stands in for zero, which as an error code would mean success.
[[noreturn]] void ThrowErrno(const std::string& what, const std::string& path) {
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), what + " " + path);
}

// Writes the whole text to `path` (replacing it) and syncs it to disk.
void WriteSynced(const std::string& path, const std::string& text) {
    // O_TRUNC empties an existing file at once, so a crash before the end leaves partial text.
    // SaveLastValidPackageVersion therefore passes a temporary name and not the real one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ThrowErrno("Could not create file", path);
    const char* p = text.data();
    size_t left = text.size();
    // write may take fewer bytes than asked, so the loop moves p and left by what was really
    // written. Empty text skips the loop and leaves an empty, synced file.
    while (left > 0) {
        const ssize_t written = ::write(fd, p, left);
        // An interrupted call wrote nothing, so the same range is simply tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // The error is kept across close, which may overwrite errno. A return of zero sets no
            // errno, so it is reported as EIO.
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            errno = error;
            ThrowErrno("Could not write file", path);
        }
        p += written;
        left -= static_cast<size_t>(written);
    }
    // The data must reach the disk before the caller renames the file; otherwise a power loss
    // could leave the final name on a file without its content.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        ThrowErrno("Could not sync file", path);
    }
    if (::close(fd) != 0) ThrowErrno("Could not close file", path);
}

// After a rename, the folder entry itself must reach the disk.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // best effort: the rename itself already happened
    (void)::fsync(fd);
    ::close(fd);
}
}  // namespace

// Goes through a synced temporary file and a rename, so a reader finds either the old version or
// the new one in full. A failure is only logged and the caller is not told. An empty version
// leaves the existing record alone.
void EasyPackage::SaveLastValidPackageVersion(const std::string& packageVersion) {
    if (packageVersion.empty()) return;
    const std::string target = LastValidPackageVersionFilePath();
    // The temporary file sits beside the target, which keeps the rename within one folder. An
    // unknown target leaves temp empty as well, so the cleanup below does not remove a stray
    // ".tmp" in the working directory.
    const std::string temp = target.empty() ? target : target + ".tmp";
    try {
        if (target.empty()) throw std::runtime_error("the cache root is unknown");
        fs::create_directories(CacheManifestFilesFolder());
        WriteSynced(temp, packageVersion);
        // rename replaces the target in one step and keeps no backup.
        fs::rename(temp, target);
        SyncFolder(CacheManifestFilesFolder());
    } catch (const std::exception& exception) {
        // The error_code overload keeps a failed cleanup from throwing out of the handler and
        // hiding the first error.
        std::error_code ignored;
        if (!temp.empty()) fs::remove(temp, ignored);
        QelLogger::Warning(std::string("[EasyPackage] save cached manifest version failed: ") + exception.what());
    }
}

// A file that is already absent counts as deleted. Other failures are logged and the record may
// then remain.
void EasyPackage::DeleteLastValidPackageVersion() {
    const std::string path = LastValidPackageVersionFilePath();
    if (path.empty()) return;
    try {
        if (fs::exists(path)) fs::remove(path);
    } catch (const std::exception& exception) {
        QelLogger::Warning(std::string("[EasyPackage] delete cached manifest version failed: ") + exception.what());
    }
}

// Empty is the answer for an unknown cache root, a missing file and a failed or oversized read
// alike. Only the last two leave a warning, so callers can't tell the cases apart from the result.
std::string EasyPackage::ReadLastValidPackageVersion() {
    const std::string path = LastValidPackageVersionFilePath();
    if (path.empty()) return {};
    try {
        std::vector<uint8_t> bytes;
        const auto read = CacheManifestFileHelper::ReadBoundedFile(path, VersionFileMaxBytes, bytes);
        if (read == CacheManifestFileHelper::EReadResult::Missing) return {};
        if (read == CacheManifestFileHelper::EReadResult::TooLarge)
            throw std::runtime_error("the file is too large : " + path);
        // Trimmed after decoding, because IsCacheManifestAvailable compares the result with a
        // version by exact text.
        return std::string(PackageVersionRule::Trim(DecodeText(bytes)));
    } catch (const std::exception& exception) {
        QelLogger::Warning(std::string("[EasyPackage] read cached manifest version failed: ") + exception.what());
        return {};
    }
}

// Looks only at whether the hash and manifest files exist; what they hold is checked when the
// manifest is activated. The query can change the disk: when a file is missing and the last-valid
// record names this same version, the record is deleted.
bool EasyPackage::IsCacheManifestAvailable(const std::string& packageVersion) {
    const std::string folder = CacheManifestFilesFolder();
    if (packageVersion.empty() || folder.empty()) return false;
    const std::string hashPath =
        PathUtility::Combine(folder, QelAssetSettingsData::GetPackageHashFileName(_packageName, packageVersion));
    const std::string manifestPath =
        PathUtility::Combine(folder, QelAssetSettingsData::GetManifestBinaryFileName(_packageName, packageVersion));
    std::error_code error;
    // With the error_code overload, a path that can't be examined counts as absent and nothing is
    // thrown.
    if (fs::is_regular_file(hashPath, error) && fs::is_regular_file(manifestPath, error)) return true;
    // Only a record of this very version lost its files; another one still names a restart point.
    if (ReadLastValidPackageVersion() == packageVersion) DeleteLastValidPackageVersion();
    return false;
}

// Switches to a version already on the device and reports true only when its manifest is active
// and no bundle is left to download. It does not write the last-valid record, though the cache
// check may delete it.
Task<bool> EasyPackage::ActivateManifestVersionAsync(std::string version, std::vector<std::string> excludeTags) {
    const auto self = shared_from_this();  // alive across the awaits
    if (!BeginUpdateCall("ActivateManifestVersionAsync").empty()) co_return false;
    // Constructed only after BeginUpdateCall has accepted the call, and held until the coroutine
    // ends, on every return path.
    UpdateCall call(*this);
    co_await AwaitReadyAsync();
    if (!RefuseUnlessInitialised("ActivateManifestVersionAsync").empty()) co_return false;
    const std::string builtin = co_await ReadBuiltinVersionAsync(_packageName);
    const std::string cacheFolder = CacheManifestFilesFolder();
    ResourceReleaseLog::Log("[ResourceRelease][LocalManifest] begin package=" + _packageName + ", requested=" +
                            version + ", builtin=" + builtin + ", cache=" + cacheFolder + ", initError=" + _lastError);

    // The version names files next: an empty or malformed one activates nothing.
    if (!PackageVersionRule::IsValid(version)) {
        ResourceReleaseLog::Warning("[ResourceRelease][LocalManifest] invalid-version package=" + _packageName +
                                    ", version=" + version);
        co_return false;
    }
    // A match with the built-in version skips the cache check, and with it that check's possible
    // deletion of the record. An empty built-in version matches nothing.
    const bool fromBuiltin = !builtin.empty() && version == builtin;
    if (!fromBuiltin && !IsCacheManifestAvailable(version)) {
        ResourceReleaseLog::Warning(
            "[ResourceRelease][LocalManifest] cache-missing package=" + _packageName + ", version=" + version +
            ", hash=" +
            PathUtility::Combine(cacheFolder, QelAssetSettingsData::GetPackageHashFileName(_packageName, version)) +
            ", manifest=" +
            PathUtility::Combine(cacheFolder, QelAssetSettingsData::GetManifestBinaryFileName(_packageName, version)));
        co_return false;
    }

    // Where the active manifest came from, to go back to it when this one is incomplete.
    const std::string previous = _package->IsManifestLoaded() ? _package->GetPackageVersion() : std::string{};
    const auto operation = _package->UpdateLocalPackageManifestAsync(version, fromBuiltin);
    co_await *operation;
    if (operation->Status() != EOperationStatus::Succeeded) {
        ResourceReleaseLog::Warning(StringUtility::Format(
            "[ResourceRelease][LocalManifest] activate-failed package={0}, version={1}, status={2}, error={3}",
            {_packageName, version, EOperationStatusName(operation->Status()), operation->Error()}));
        co_return false;
    }
    // A cached file may hold another version's manifest under this version's name.
    if (const std::string mismatch = CheckActiveManifest(version); !mismatch.empty()) {
        ResourceReleaseLog::Warning(StringUtility::Format(
            "[ResourceRelease][LocalManifest] activate-failed package={0}, version={1}, status={2}, error={3}",
            {_packageName, version, EOperationStatusName(EOperationStatus::Failed), mismatch}));
        // Goes back even when previous equals version, because what is active now is some other
        // manifest.
        if (!previous.empty()) co_await RestoreManifestAsync(previous);
        co_return false;
    }
    // Made only for its totals and never started: a count of zero means the version is complete.
    const auto downloader = _package->CreateResourceDownloader(1, 0, excludeTags);
    if (downloader->TotalDownloadCount() == 0) {
        // Set only once the version is known to be complete, so each failing path above and below
        // leaves _localVersion as it was.
        _manifestReady = true;
        _localVersion = version;
        ResourceReleaseLog::Log("[ResourceRelease][LocalManifest] ready package=" + _packageName +
                                ", version=" + version);
        // Providers are keyed by location, not by manifest: what the other
        // version loaded (or failed to load) would answer this version's
        // loads. Drop it as the update flow does after its switch.
        if (previous != version) co_await RefreshLoadedBundlesAfterDownload();
        co_return true;
    }
    ResourceReleaseLog::Warning(StringUtility::Format(
        "[ResourceRelease][LocalManifest] bundles-missing package={0}, version={1}, files={2}, bytes={3}, "
        "builtin={4}, cache={5}",
        {_packageName, version, std::to_string(downloader->TotalDownloadCount()),
         std::to_string(downloader->TotalDownloadBytes()), BuiltinPackageFolder(), CacheBundleFilesFolder()}));
    // Later loads must not run on a manifest whose bundles are absent.
    if (!previous.empty() && previous != version) co_await RestoreManifestAsync(previous);
    co_return false;
}

}  // namespace qel
