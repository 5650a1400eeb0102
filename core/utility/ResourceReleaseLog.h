#pragma once
// The update flow's log channel: every line of a message becomes its own
// engine log entry, tagged "[ResourceRelease] " unless it already starts
// with the tag.

#include "engine/runtime/Log.h"

#include <string>

namespace qel {

class ResourceReleaseLog {
public:
    static constexpr const char* Prefix = "[ResourceRelease]";

    static void Log(const std::string& message);
    static void Warning(const std::string& message);
    static void Error(const std::string& message);

private:
    static void Write(engine::LogType type, const std::string& message);
};

}  // namespace qel
