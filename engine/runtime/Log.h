#pragma once
// Engine log: plain, warning, error and exception entries.
//
// Entries go to stderr unless a capture hook is installed (tests install one
// to read what was logged). Main thread only, like the rest of the engine.

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace qel::engine {

enum class LogType { Log, Warning, Error, Exception };

const char* LogTypeName(LogType type);

struct LogEntry {
    LogType Type;
    std::string Message;
};

class Log {
public:
    using Hook = std::function<void(const LogEntry&)>;

    // --- Writing ---
    static void Info(const std::string& message);
    static void Warning(const std::string& message);
    static void Error(const std::string& message);
    static void Exception(const std::exception& exception);
    static void Write(LogType type, const std::string& message);

    // --- Capture (tests) ---
    // Replaces stderr output by the hook; an empty hook restores stderr.
    static void SetCaptureHook(Hook hook);
};

// Collects every entry while alive and restores the previous output afterwards.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    const std::vector<LogEntry>& Entries() const { return _entries; }
    std::vector<std::string> Messages(LogType type) const;
    size_t Count(LogType type) const;
    bool Contains(LogType type, const std::string& message) const;
    void Clear() { _entries.clear(); }

private:
    std::vector<LogEntry> _entries;  // written by the hook
};

}  // namespace qel::engine
