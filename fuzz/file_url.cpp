// Feeds arbitrary text to both sides of local file URLs: the engine's
// URL-to-path reading and the core's path-to-URL conversion. Neither may
// crash, only file URLs give a path, and an absolute path the conversion
// writes must read back as the same path.

#include "core/web/WebRequestUtility.h"
#include "engine/net/WebRequest.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A literal "%2B", "%23" or "%3F" in a path is read back as the character:
// the URL form has no escape for '%' itself.
bool HoldsAnEscape(const std::string& path) {
    for (size_t at = path.find('%'); at != std::string::npos; at = path.find('%', at + 1)) {
        const std::string code = path.substr(at + 1, 2);
        if (strcasecmp(code.c_str(), "2B") == 0 || strcasecmp(code.c_str(), "23") == 0 ||
            strcasecmp(code.c_str(), "3F") == 0)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string path = qel::engine::WebRequest::LocalFilePath(text);
    if (!qel::WebRequestUtility::IsLocalFileRequest(text)) Check(path.empty());

    const std::string url = qel::WebRequestUtility::ConvertToFileUrl(text);
    Check(qel::WebRequestUtility::IsLocalFileRequest(url));
    if (!text.empty() && text[0] == '/' && !HoldsAnEscape(text))
        Check(qel::engine::WebRequest::LocalFilePath(url) == text);
    return 0;
}
