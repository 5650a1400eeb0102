#pragma once
// Counts failed requests per package and operation kind, so that the next
// request of that kind alternates between the main and the fallback URL
// (even count: main, odd: fallback). Counts live as long as the process.
// Static; main thread only.

#include <string>

namespace qel {

class FailedRequestCounter {
public:
    // Adds the key with 0 when absent.
    static int GetRequestFailedCount(const std::string& packageName, const std::string& eventName);
    static void RecordRequestFailed(const std::string& packageName, const std::string& eventName);

    static void Reset();  // tests: every count gone
};

}  // namespace qel
