#pragma once
// The replaceable creator of engine HTTP requests: takes a URL, returns a
// new request (WebRequestUtility::NativeWebRequestCreator holds one).

#include <functional>
#include <memory>
#include <string>

#include "engine/WebRequest.h"

namespace qel {

using NativeWebRequestDelegate = std::function<std::shared_ptr<engine::WebRequest>(const std::string& url)>;

}  // namespace qel
