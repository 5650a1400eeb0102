#pragma once
// How one bundle download runs: retries, main and fallback URL, or a local
// file to import instead. A plain value, copied by whoever keeps it.

#include <cstdint>
#include <optional>
#include <string>

namespace qel {

class DownloadFileOptions {
public:
    explicit DownloadFileOptions(int32_t failedTryAgain) : FailedTryAgain(failedTryAgain) {}

    void SetURL(std::string mainURL, std::string fallbackURL) {
        MainURL = std::move(mainURL);
        FallbackURL = std::move(fallbackURL);
    }
    // Both URLs present and not empty.
    bool IsValid() const { return MainURL && !MainURL->empty() && FallbackURL && !FallbackURL->empty(); }

    int32_t FailedTryAgain;                     // attempts left after a failure
    std::optional<std::string> MainURL;         // absent until SetURL
    std::optional<std::string> FallbackURL;     // absent until SetURL
    std::optional<std::string> ImportFilePath;  // a local file to copy instead of downloading
};

}  // namespace qel
