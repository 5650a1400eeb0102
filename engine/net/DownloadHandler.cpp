#include "engine/net/DownloadHandler.h"

namespace qel::engine {

const std::vector<uint8_t>& DownloadHandler::Data() const {
    static const std::vector<uint8_t> none;
    return none;
}

std::string DownloadHandler::Text() const {
    const auto& data = Data();
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace qel::engine
