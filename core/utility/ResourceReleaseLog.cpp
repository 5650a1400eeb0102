/*
 * Splits a message into lines and writes each as its own engine log entry of the same type, adding
 * the tag where it is missing.
 */
#include "core/utility/ResourceReleaseLog.h"

#include <string_view>

namespace qel {

void ResourceReleaseLog::Log(const std::string& message) { Write(engine::LogType::Log, message); }
void ResourceReleaseLog::Warning(const std::string& message) { Write(engine::LogType::Warning, message); }
void ResourceReleaseLog::Error(const std::string& message) { Write(engine::LogType::Error, message); }

void ResourceReleaseLog::Write(engine::LogType type, const std::string& message) {
    // CR LF and lone CR both end a line; empty lines are kept.
    std::string text;
    text.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r') {
            text.push_back('\n');
            // Skips the LF of a CR LF pair, so "a\r\nb" gives two lines, not three.
            if (i + 1 < message.size() && message[i + 1] == '\n') ++i;
        } else {
            text.push_back(message[i]);
        }
    }
    const std::string_view prefix(Prefix);
    size_t begin = 0;
    while (true) {
        const size_t end = text.find('\n', begin);
        const std::string_view line(text.data() + begin, (end == std::string::npos ? text.size() : end) - begin);
        // substr shortens the count to what is there, so a line shorter than the tag simply
        // compares unequal.
        if (line.substr(0, prefix.size()) == prefix) {
            engine::Log::Write(type, std::string(line));
        } else {
            std::string tagged;
            tagged.reserve(prefix.size() + 1 + line.size());
            tagged.append(prefix).append(" ").append(line);
            engine::Log::Write(type, tagged);
        }
        // The test comes after the write, so an empty message still yields one entry and "a\n"
        // yields two, the second holding only the tag and a space.
        if (end == std::string::npos) break;
        begin = end + 1;
    }
}

}  // namespace qel
