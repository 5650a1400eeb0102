#pragma once
// Manifest files: writing the binary and JSON forms (build and inspection
// tools), reading them in one call, checking stored bytes against their
// hash file text, and the derived bundle file names and extensions.
//
// The readers never throw for bad input: they return null and, when asked,
// the error text. Writers throw (std::exception) on any failure, and replace
// the destination only once the whole file is written. Main thread (the
// name and hash helpers on any thread).

#include "core/manifest/EOutputNameStyle.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class IManifestProcessServices;
class IManifestRestoreServices;
class PackageManifest;

class ManifestTools {
public:
    // --- Hash check ---
    // False for empty data or an empty hash; a 32-character hash is the MD5
    // text, any other the CRC-32 text; compared exactly.
    static bool VerifyManifestData(std::span<const uint8_t> fileData, std::string_view hashValue);
    // What every manifest loader checks once the manifest is parsed: its
    // version keeps the version rule and it is that package's that version
    // (its version trimmed). Empty when it passes; else the error to fail with.
    static std::string CheckLoadedManifest(const PackageManifest& manifest, std::string_view packageName,
                                           std::string_view packageVersion);

    // --- Binary form ---
    // The image is stamped with the current format version whatever the
    // manifest's FileVersion says, so it always reads back; a process
    // service transforms it before it is stored.
    static std::vector<uint8_t> SerializeToBinaryBytes(const PackageManifest& manifest,
                                                       const std::shared_ptr<IManifestProcessServices>& services);
    static void SerializeToBinary(const std::string& savePath, const PackageManifest& manifest,
                                  const std::shared_ptr<IManifestProcessServices>& services);
    // Runs a DeserializeManifestOperation to completion at once.
    static std::shared_ptr<const PackageManifest> DeserializeFromBinary(
        std::vector<uint8_t> binaryData, const std::shared_ptr<IManifestRestoreServices>& services,
        std::string* error = nullptr);

    // --- JSON form ---
    static std::string SerializeToJsonText(const PackageManifest& manifest);
    static void SerializeToJson(const std::string& savePath, const PackageManifest& manifest);
    // Reads every field as stored (asset paths are never replaced by
    // addresses, playing or not) and builds the lookup tables the binary
    // reader builds outside play.
    static std::shared_ptr<const PackageManifest> DeserializeFromJson(std::string_view jsonContent,
                                                                      std::string* error = nullptr);

    // --- Bundle file names ---
    // From the last full stop on, when it follows the last folder separator
    // and is not the last character; else "".
    static std::string GetBundleFileExtension(std::string_view bundleName);
    // HashName: hash + extension; BundleName: the name; BundleName_HashName:
    // name without extension + "_" + hash + extension. Any other style throws
    // NotImplemented "Invalid name style : {0}".
    static std::string GetRemoteBundleFileName(EOutputNameStyle nameStyle, std::string_view bundleName,
                                               std::string_view fileExtension, std::string_view fileHash);
};

}  // namespace qel
