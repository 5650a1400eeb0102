#pragma once
// What a message callback of a player-editor channel receives.

#include <cstdint>
#include <vector>

namespace qel::engine {

struct MessageEventArgs {
    std::vector<uint8_t> data;
    int32_t playerId = 0;
};

}  // namespace qel::engine
