// Feeds arbitrary bytes to the settings reader through a real file, as a
// host would ship it. A bad file must give null (with a logged error),
// never a crash or an exception.

#include "core/utility/QelAssetSettings.h"
#include "engine/runtime/Log.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& SettingsPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("qel-settings-fuzz-" + std::to_string(getpid()) + ".json")).string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::engine::Log::SetCaptureHook([](const qel::engine::LogEntry&) {});  // malformed files log an error each
    // The path is built first so that it is destroyed after this handler runs.
    (void)SettingsPath();
    std::atexit([] { std::filesystem::remove(SettingsPath()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(SettingsPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    try {
        (void)qel::QelAssetSettings::FromJsonFile(SettingsPath());
    } catch (...) {
        std::abort();  // the reader reports by null, never by throwing
    }
    return 0;
}
