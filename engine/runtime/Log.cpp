/*
 * Routes each log entry to one process-wide hook, or to stderr when that hook is empty. The
 * severity helpers all go through Write, which makes the choice. ScopedLogCapture builds on this:
 * its constructor installs a hook that appends to its own list, and its query methods filter that
 * list.
 */
#include "engine/runtime/Log.h"

#include <algorithm>
#include <cstdio>

namespace qel::engine {

namespace {
Log::Hook& CurrentHook() {
    // Function-local, so it is built on first use: logging from another file's static initialiser
    // finds a constructed, empty hook.
    static Log::Hook hook;
    return hook;
}
}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Log: return "Log";
        case LogType::Warning: return "Warning";
        case LogType::Error: return "Error";
        case LogType::Exception: return "Exception";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "Log";
}

void Log::Info(const std::string& message) { Write(LogType::Log, message); }
void Log::Warning(const std::string& message) { Write(LogType::Warning, message); }
void Log::Error(const std::string& message) { Write(LogType::Error, message); }
void Log::Exception(const std::exception& exception) { Write(LogType::Exception, exception.what()); }

void Log::Write(LogType type, const std::string& message) {
    auto& hook = CurrentHook();
    if (hook) {
        hook(LogEntry{type, message});
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", LogTypeName(type), message.c_str());
}

void Log::SetCaptureHook(Hook hook) { CurrentHook() = std::move(hook); }

ScopedLogCapture::ScopedLogCapture() {
    Log::SetCaptureHook([this](const LogEntry& entry) { _entries.push_back(entry); });
}

// The installed hook holds `this`; left in place, it would write the next entry into a freed
// object.
ScopedLogCapture::~ScopedLogCapture() { Log::SetCaptureHook({}); }

std::vector<std::string> ScopedLogCapture::Messages(LogType type) const {
    std::vector<std::string> result;
    for (const auto& e : _entries)
        if (e.Type == type) result.push_back(e.Message);
    return result;
}

size_t ScopedLogCapture::Count(LogType type) const {
    return static_cast<size_t>(
        std::count_if(_entries.begin(), _entries.end(), [type](const LogEntry& e) { return e.Type == type; }));
}

bool ScopedLogCapture::Contains(LogType type, const std::string& message) const {
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const LogEntry& e) { return e.Type == type && e.Message == message; });
}

}  // namespace qel::engine
