#pragma once

#include "common/result.h"
#include "http/curl_support.h"
#include "http/http_client.h"
#include "http/proxy_choice.h"
#include "http/request_options.h"
#include "http/tls_options.h"

#include <QByteArray>
#include <QLatin1StringView>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>

namespace http {

struct Redirect;

// Also the failure of a request that an abort stops before it starts.
inline constexpr QLatin1StringView kAborted{"Operation aborted"};

// One POST and the redirects it meets. Redirects are followed here rather than by libcurl, which
// would carry every header to whatever origin a redirect names; each hop chooses its own. The
// transfer runs on the calling thread, which it holds until the last answer is in or the abort
// flag, raised from any thread, ends it.
class Transfer {
public:
    Transfer(const Request& request, const ClientOptions& options)
        : m_request(request), m_options(options), m_trust(options.extraAuthorities) {}

    // Fails when the request cannot be made.
    common::Result<void> setUp();
    // Fails with the transport's reason; succeeds once the last answer is in. progress, if given, is
    // called every tenth of a second while the transfer runs, and once more at the end.
    common::Result<void> run(const std::atomic<bool>& abort, const ProgressFunction& progress = {});
    common::Result<Response> answer() const;
    LastAnswer lastAnswer() const;
    // What made the request fail, once run() or answer() told a failure: a status of 400 or above
    // counts, though answer() gives it back.
    std::optional<FailureKind> failureKind() const { return m_failureKind; }

    qint64 bodySize() const { return m_request.body ? m_request.body->size() : 0; }
    qint64 bodySent() const { return m_bodySent; }
    // The way the last hop went.
    const ProxyRoute& route() const { return m_route; }

private:
    using Clock = std::chrono::steady_clock;

    common::Result<void> runHops(const std::atomic<bool>& abort, const ProgressFunction& progress);
    // The request at the current URL, to its answer.
    common::Result<void> perform(CURLM* multi, const std::atomic<bool>& abort,
                                 const ProgressFunction& progress);
    // Tells progress what went out, when the last report is old enough.
    void reportProgress(const ProgressFunction& progress);
    common::Result<void> finishedResult(CURLM* multi);
    // Sets the handle up for the next hop.
    common::Result<void> follow(const Redirect& redirect);
    bool rewindBody();
    // Chooses the way to url and sets it on the handle.
    void takeRoute(EasyOptions& options, const QByteArray& url);
    // The failure of the hop, with what the route had to do with it; its kind is kept.
    common::Failure failed(CURLcode result, const QString& text) const;

    static size_t onRead(char* buffer, size_t size, size_t count, void* self);
    static int onSeek(void* self, curl_off_t offset, int origin);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onSocket(void* self, curl_socket_t, curlsocktype);
    static int onConnected(void* self, char*, char*, int, int);

    const Request& m_request;
    const ClientOptions& m_options;
    EasyHandle m_easy;
    ProxyRoute m_route;
    Trust m_trust;
    bool m_tryAgain = false; // the hop failed on a certificate another check may still take
    mutable std::optional<FailureKind> m_failureKind;
    HeaderLists m_headers;
    std::array<char, CURL_ERROR_SIZE> m_error{};
    qint64 m_bodySent = 0;
    Clock::time_point m_lastProgressReport;
    bool m_bodyFailed = false;
    bool m_headersEnded = false;
    std::optional<Clock::time_point> m_connectingSince;
    QByteArray m_reason;
    QList<Header> m_answerHeaders;
    QByteArray m_body;
};

} // namespace http
