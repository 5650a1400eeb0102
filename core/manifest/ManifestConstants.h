#pragma once
// Constants of the manifest file format.

#include <cstdint>

namespace qel {

class ManifestConstants {
public:
    static constexpr int32_t FileMaxSize = 104857600;             // 100 MiB: the writer's buffer and the largest file
    static constexpr uint32_t FileSign = 0x004C4551;              // on disk 51 45 4C 00
    static constexpr const char* FileVersion = "2025.9.30";       // stamped by the writer
    static constexpr const char* Version2025_8_28 = "2025.8.28";  // the oldest readable version
    static constexpr const char* Version2025_9_30 = "2025.9.30";  // first with the path-replacement byte
    static constexpr bool BackwardCompatible = true;              // every version from 2025.8.28 on is read
};

}  // namespace qel
