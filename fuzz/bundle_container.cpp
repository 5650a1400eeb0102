// Feeds arbitrary bytes to the bundle container reader and, when they are
// accepted, loads every object so the payload offsets are exercised too.

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainer.h"
#include "engine/runtime/Log.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        qel::engine::Log::SetCaptureHook([](const qel::engine::LogEntry&) {});
        return true;
    }();
    (void)quiet;
    std::vector<uint8_t> bytes(data, data + size);
    std::string error;
    if (auto container = qel::engine::BundleContainer::Parse(bytes, 0, error)) {
        for (const auto& entry : container->Objects()) {
            (void)container->Payload(entry);
            for (const auto& sub : entry.SubObjects) (void)container->Payload(sub);
        }
    }
    // The fuzzer cannot forge CRCs quickly, so also read the structure as if
    // the CRC matched: the body is untrusted either way.
    if (size >= qel::engine::BundleContainer::HeaderSize) {
        const uint32_t crc = qel::engine::BundleContainer::ComputeCrc(
            std::span<const uint8_t>(bytes).subspan(qel::engine::BundleContainer::HeaderSize));
        for (size_t i = 0; i < 4; ++i) bytes[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    if (auto bundle = qel::engine::AssetBundle::LoadFromMemory(bytes)) {
        bundle->LoadAllAssets();
        for (const auto& name : bundle->GetAllAssetNames()) bundle->LoadAssetWithSubAssets(name);
        bundle->Unload(true);
    }
    return 0;
}
