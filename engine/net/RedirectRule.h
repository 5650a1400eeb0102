#pragma once
// Internal to the engine HTTP layer: whether the network thread follows a
// redirect, and whether the request's own headers go along.
//
// Only http and https targets are followed, and never from https down to
// http (that would hand a secured download to anyone on the path). The
// request's custom headers are sent again only to the same origin (scheme,
// host and port); a redirect to another origin drops them. Any thread.

#include <string>

namespace qel::engine {

struct RedirectCheck {
    bool Allowed = false;
    bool SameOrigin = false;
    std::string Refusal;  // why it is not followed, when not allowed
};

RedirectCheck CheckRedirect(const std::string& from, const std::string& to);

}  // namespace qel::engine
