#pragma once
// What the cache's version, hash and manifest operations share: bounded
// reads of the manifest folder's files, the per-operation temporary name a
// download is written to before it is verified and renamed into place, the
// moment a downloaded file takes its cached name, and the time-stamp
// suffix of the version URL. Static; main thread only (the counter).

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class CacheManifestFileHelper {
public:
    // The largest hash file read or accepted from a server: an MD5 or CRC-32
    // text fits many times over.
    static constexpr int64_t HashFileMaxBytes = 4096;

    enum class EReadResult { Ok, Missing, TooLarge };
    // Reads at most maxBytes; a larger file gives TooLarge without reading
    // on. Other file-system errors throw (std::system_error naming the path).
    static EReadResult ReadBoundedFile(const std::string& filePath, int64_t maxBytes, std::vector<uint8_t>& bytes);

    // finalPath + "." + a number no other operation of this process gets + ".temp",
    // in the same folder, so the rename into place never crosses a device.
    static std::string MakeTempFilePath(const std::string& finalPath);
    // Renames the verified file over the cached name (an existing one is
    // replaced whole); false (the temporary file removed) on an error.
    static bool MoveIntoPlace(const std::string& tempPath, const std::string& finalPath, std::string& error);
    static void RemoveQuietly(const std::string& filePath);

    // 100-nanosecond intervals since 1 January of year 1 (UTC).
    static int64_t UtcNowTicks();
    // url + "?" + ticks, or "&" when the URL has a query already.
    static std::string AppendTimeTicks(const std::string& url, int64_t ticks);
};

}  // namespace qel
