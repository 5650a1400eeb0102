#pragma once
// Constants of the built-in catalog file ("BuildinCatalog.bytes").

#include <cstdint>

namespace qel {

class CatalogDefine {
public:
    static constexpr int32_t FileMaxSize = 104857600;      // 100 MiB: the writer's buffer and the largest file read
    static constexpr uint32_t FileMagicNumber = 20170222;  // on disk EE C5 33 01
    static constexpr const char* FileVersion = "1.0.0";    // the only version written and read
};

}  // namespace qel
