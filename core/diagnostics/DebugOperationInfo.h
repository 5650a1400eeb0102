#pragma once
// Diagnostics snapshot of one scheduled operation and its children.

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

struct DebugOperationInfo {
    std::string OperationName;
    std::string OperationDescription;
    uint32_t Priority = 0;
    float Progress = 0.0f;
    std::string BeginTime;
    int64_t ElapsedMilliseconds = 0;
    std::string Status;
    std::vector<DebugOperationInfo> Children;

    // Ordered by OperationName (ordinal).
    int CompareTo(const DebugOperationInfo& other) const { return OperationName.compare(other.OperationName); }
    bool operator<(const DebugOperationInfo& other) const { return OperationName < other.OperationName; }
};

}  // namespace qel
