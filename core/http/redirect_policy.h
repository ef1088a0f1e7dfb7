#pragma once

#include "common/result.h"
#include "http/http_client.h"

#include <QByteArray>

#include <curl/curl.h>

#include <optional>

namespace http {

// The next hop of a redirect.
struct Redirect {
    QByteArray url;
    bool toOrigin = false; // the request's own origin: the origin headers go along
    // 301, 302 and 303 go on as a GET without the body; any other redirect repeats the request, a
    // POST with its body from the first byte.
    bool asGet = false;
};

// Where the answer last received on easy sends the request: nothing when it is no redirect or one
// that would drop the request's body, a failure when the redirect must not be followed. followed:
// the redirects followed before it.
common::Result<std::optional<Redirect>> nextRedirect(CURL* easy, const Request& request, long followed);

} // namespace http
