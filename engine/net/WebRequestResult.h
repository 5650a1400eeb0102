#pragma once
// The outcome kinds of an engine web request.

namespace qel::engine {

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

}  // namespace qel::engine
