#pragma once
// The replaceable creator of engine HTTP requests: takes a URL, returns a
// new request (WebRequestUtility::NativeWebRequestCreator holds one).

#include "engine/net/WebRequest.h"

#include <functional>
#include <memory>
#include <string>

namespace qel {

using NativeWebRequestDelegate = std::function<std::shared_ptr<engine::WebRequest>(const std::string& url)>;

}  // namespace qel
