/*
 * Splits both URLs into scheme, host and port with libcurl's URL parser, then judges the pair. The
 * refusals are tried in order, and only a redirect that passes them all has its two origins
 * compared.
 */
#include "engine/net/RedirectRule.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>
#include <optional>

namespace qel::engine {

namespace {

struct Origin {
    std::string Scheme;
    std::string Host;
    std::string Port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> OriginOf(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    // The flag lets schemes libcurl can't transfer parse too, so the refusal can name them. No
    // base URL is set, so a relative target counts as invalid.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    Origin origin;
    auto part = [&](CURLUPart which, std::string& out, unsigned flags) {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK) return false;
        out = text;
        curl_free(text);
        return true;
    };
    if (!part(CURLUPART_SCHEME, origin.Scheme, 0)) return std::nullopt;
    // Local URLs have neither; they are refused by their scheme.
    part(CURLUPART_HOST, origin.Host, 0);
    // An absent port becomes the scheme's default, so an https URL without a port equals one that
    // says 443.
    part(CURLUPART_PORT, origin.Port, CURLU_DEFAULT_PORT);
    for (auto* text : {&origin.Scheme, &origin.Host})
        for (auto& c : *text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return origin;
}

}  // namespace

RedirectCheck CheckRedirect(const std::string& from, const std::string& to) {
    RedirectCheck check;
    const auto source = OriginOf(from);
    const auto target = OriginOf(to);
    if (!source || !target) {
        check.Refusal = "Redirect to an invalid URL";
    } else if (target->Scheme != "http" && target->Scheme != "https") {
        check.Refusal = "Redirect to an unsupported protocol : " + target->Scheme;
    } else if (source->Scheme == "https" && target->Scheme == "http") {
        check.Refusal = "Redirect from https to http refused";
    } else {
        check.Allowed = true;
        // Going from http to https is allowed, but the differing scheme makes it another origin.
        check.SameOrigin = *source == *target;
    }
    return check;
}

}  // namespace qel::engine
