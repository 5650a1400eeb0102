// Feeds arbitrary bytes to the built-in catalog reader. A read may fail,
// but only with one of the reader's own errors (never a crash, a huge
// allocation or another exception), and a catalog it accepts writes an
// image that reads back to the same catalog.

#include "core/utility/FormatError.h"
#include "filesystems/builtin/CatalogTools.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    qel::DefaultBuiltinFileCatalog catalog;
    try {
        catalog = qel::CatalogTools::DeserializeFromBinary(bytes);
    } catch (const std::out_of_range&) {
        return 0;  // cut off
    } catch (const std::runtime_error&) {
        return 0;  // magic, version, count or size
    }
    // Malformed UTF-8 reads as U+FFFD, so the image may differ from the
    // input; what it reads back to may not. A string that grew past the
    // 16-bit count cannot be written again, which the writer reports.
    std::vector<uint8_t> written;
    try {
        written = qel::CatalogTools::SerializeToBinaryBytes(catalog);
    } catch (const qel::FormatError&) {
        return 0;
    }
    const auto again = qel::CatalogTools::DeserializeFromBinary(written);
    if (again.PackageName != catalog.PackageName || again.PackageVersion != catalog.PackageVersion ||
        again.Wrappers.size() != catalog.Wrappers.size())
        std::abort();
    for (size_t i = 0; i < again.Wrappers.size(); ++i)
        if (again.Wrappers[i].BundleGUID != catalog.Wrappers[i].BundleGUID ||
            again.Wrappers[i].FileName != catalog.Wrappers[i].FileName)
            std::abort();
    return 0;
}
