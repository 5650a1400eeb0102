#pragma once
// Creates every GET request of the asset system (through the game's
// creator when one is installed) and turns local paths into file URLs.
// Static; main thread only.

#include "core/web/NativeWebRequestDelegate.h"

#include <memory>
#include <string>

namespace qel {

class WebRequestUtility {
public:
    // Empty until the game installs one (QelAssets::SetDownloadSystemNativeWebRequest).
    static NativeWebRequestDelegate& NativeWebRequestCreator();

    // The creator's request for the URL, unchecked (it may be null), or a
    // new GET request without handlers.
    static std::shared_ptr<engine::WebRequest> CreateGetWebRequest(const std::string& requestURL);
    // "jar:file://" + path (prefix added once), with '+', '#' and '?'
    // escaped; nothing else is escaped.
    static std::string ConvertToFileUrl(const std::string& path);
    // The URL begins with "file:" or "jar:file:" (case-sensitive).
    static bool IsLocalFileRequest(const std::string& url);

    static void Reset();  // tests: no creator
};

}  // namespace qel
