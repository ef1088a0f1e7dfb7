/*
 * Decides whether to follow the redirect libcurl saw on an easy handle. nextRedirect reads the
 * status and redirect URL from the handle and stops after five followed hops. It leaves a 301, 302
 * or 303 unfollowed when the request has a body, refuses an https-to-http hop when asked, and
 * marks whether the target shares the request's origin. Origins are parsed with libcurl's own URL
 * parser, so comparisons match what it connects to.
 */
#include "http/redirect_policy.h"

#include "http/curl_support.h"

using namespace Qt::Literals::StringLiterals;

namespace http {
namespace {

constexpr long kMaxRedirects = 5;

constexpr auto kTooManyRedirects = "Maximum (%1) redirects followed"_L1;
constexpr auto kDowngradeRefused = "Refused to follow a redirect from https to http: %1"_L1;

struct Origin {
    QByteArray scheme;
    QByteArray host;
    QByteArray port;
    bool operator==(const Origin&) const = default;
};

// Scheme, host and port of a URL as libcurl reads it, so that a comparison sees what libcurl
// connects to; nothing when libcurl cannot read it.
std::optional<Origin> originOf(const QByteArray& url) {
    const UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.constData(), 0) != CURLUE_OK)
        return std::nullopt;
    const auto part = [&](CURLUPart which) -> std::optional<QByteArray> {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, CURLU_DEFAULT_PORT) != CURLUE_OK)
            return std::nullopt;
        const QByteArray value = QByteArray(text).toLower();
        curl_free(text);
        return value;
    };
    const auto scheme = part(CURLUPART_SCHEME);
    const auto host = part(CURLUPART_HOST);
    const auto port = part(CURLUPART_PORT);
    if (!scheme || !host || !port)
        return std::nullopt;
    return Origin{*scheme, *host, *port};
}

bool sameOrigin(const QByteArray& first, const QByteArray& second) {
    const auto origin = originOf(first);
    // An unreadable first URL is never the same origin, even when the second is unreadable too.
    return origin && origin == originOf(second);
}

bool isHttps(const QByteArray& url) {
    const auto origin = originOf(url);
    return origin && origin->scheme == "https";
}

} // namespace

common::Result<std::optional<Redirect>> nextRedirect(CURL* easy, const Request& request, long followed) {
    long status = 0;
    char* target = nullptr;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
    if (status < 300 || status > 399 || !target)
        return std::optional<Redirect>();
    if (followed == kMaxRedirects)
        return common::failure(kTooManyRedirects.arg(QString::number(kMaxRedirects)));

    const bool asGet = status == 301 || status == 302 || status == 303;
    if (asGet && request.body)
        return std::optional<Redirect>();
    const QByteArray url(target);
    char* current = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
    // Checks the URL that was just answered, not request.url, so a downgrade at any hop is caught.
    if (request.refuseDowngrade && isHttps(current) && !isHttps(url))
        return common::failure(kDowngradeRefused.arg(QString::fromUtf8(url)));
    return std::optional(Redirect{url, sameOrigin(request.url, url), asGet});
}

} // namespace http
