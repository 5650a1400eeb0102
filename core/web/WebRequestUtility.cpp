/*
 * Builds GET requests, through the installed creator when there is one and through the engine
 * otherwise, and holds the string rules for local file URLs. The creator is one shared static, so
 * installing or resetting it affects every later request.
 */
#include "core/web/WebRequestUtility.h"

#include "core/utility/StringUtility.h"

namespace qel {

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not matched again: a+b becomes a%2Bb and the loop ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

NativeWebRequestDelegate& WebRequestUtility::NativeWebRequestCreator() {
    static NativeWebRequestDelegate creator;
    return creator;
}

std::shared_ptr<engine::WebRequest> WebRequestUtility::CreateGetWebRequest(const std::string& requestURL) {
    if (const auto& creator = NativeWebRequestCreator()) return creator(requestURL);
    return engine::WebRequest::Get(requestURL);
}

std::string WebRequestUtility::ConvertToFileUrl(const std::string& path) {
    std::string url = path.rfind("jar:file://", 0) == 0 ? path : StringUtility::Format("jar:file://{0}", path);
    ReplaceAll(url, "+", "%2B");
    ReplaceAll(url, "#", "%23");
    ReplaceAll(url, "?", "%3F");
    return url;
}

bool WebRequestUtility::IsLocalFileRequest(const std::string& url) {
    return url.rfind("file:", 0) == 0 || url.rfind("jar:file:", 0) == 0;
}

void WebRequestUtility::Reset() { NativeWebRequestCreator() = nullptr; }

}  // namespace qel
