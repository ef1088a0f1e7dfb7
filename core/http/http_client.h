#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include "common/result.h"
#include "http/proxy_setting.h"
#include "http/request_failures.h"

#include <atomic>
#include <functional>
#include <memory>

namespace http {

// A request body read piece by piece, so that a large file never sits in memory. A 307 answer
// makes the client rewind it and send it again from the first byte. read() and rewind() are called
// on the thread that called post(), while it runs.
class BodySource {
public:
    virtual ~BodySource() = default;
    virtual qint64 size() const = 0;
    // Copies up to maxBytes into buffer; returns the count, 0 at the end, -1 on a read error.
    virtual qint64 read(char* buffer, qint64 maxBytes) = 0;
    virtual bool rewind() = 0;
};

using Header = QPair<QByteArray, QByteArray>;

struct Request {
    QByteArray url;
    QList<Header> headers;
    // None: a POST with an empty body. A request with a body follows only the redirects that send
    // the body again (307, 308): after a 301, 302 or 303 it would go on as a GET without it, and
    // the page at the end (a sign-in page) would answer for a body it never got. Such an answer
    // comes back as it is, with its redirectUrl.
    std::shared_ptr<BodySource> body;
    // Credentials: sent only to the origin (scheme, host and port) of url. A redirect to another
    // origin is followed without them.
    QList<Header> originHeaders;
    // A redirect from https to http ends the request as a failure instead of being followed.
    bool refuseDowngrade = false;
};

struct Response {
    int status = 0;
    QByteArray contentType; // the last answer's Content-Type header value, as sent
    QByteArray body;
    QString statusLine;     // as "HTTP/1.1 201 Created"
    QByteArray redirectUrl; // where a redirect that was not followed sends the request
    QList<Header> headers;  // the last answer's, names and values as sent

    // The value of the first header of that name, compared without regard to letter case.
    QByteArray header(QByteArrayView name) const;
};

// The status and the Retry-After header (its value as sent, empty when none) of the last answer,
// kept also when its status made the request a failure.
struct LastAnswer {
    int status = 0;
    QByteArray retryAfter;
};

// The time an HTTP date gives ("Sun, 06 Nov 1994 08:49:37 GMT"); invalid when it is none.
QDateTime httpDate(QByteArray text);

// Told the time a server's answer gives in its Date header, as it arrives.
using ServerTimeFunction = std::function<void(const QDateTime& serverTime)>;

struct ClientOptions {
    long stepTimeoutSeconds = 30;     // connect, each send step, each wait for data
    QByteArray extraAuthorities;      // PEM certificates trusted beside the system's authorities
    qint64 maxSendBytesPerSecond = 0; // a body goes out no faster than this; 0: as fast as it can
    ServerTimeFunction serverTime = {};
    ProxySetting proxy;
    // Told the way a request goes (routeText) whenever it differs from the last one told in this
    // program's run, which starts as a direct connection.
    std::function<void(const QString& route)> routeChanged = {};
    // Told what made each request fail.
    std::function<void(FailureKind kind)> requestFailed = {};
};

// Called on the calling thread every tenth of a second while a request runs, and at its end.
using ProgressFunction = std::function<void(qint64 sent, qint64 total)>;

// One POST at a time over libcurl, on the calling thread: post() returns once the last answer is
// in, the transport failed or an abort ended it. The engine's thread calls it, never a window's.
class HttpClient {
public:
    explicit HttpClient(ClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The last answer. Transport failures and statuses of 500 and above are failures; every other
    // status comes back as an answer.
    common::Result<Response> post(const Request& request, const ProgressFunction& progress = {});

    // Ends the transfer in flight, if any, as a failure, and every later one before it starts: an
    // aborted client stays aborted. Safe to call from any thread while post() runs.
    void abort();

    // Of the last post(); a status of 0 when it got no answer.
    const LastAnswer& lastAnswer() const { return m_lastAnswer; }

private:
    ClientOptions m_options;
    LastAnswer m_lastAnswer;
    std::atomic<bool> m_abort{false};
};

} // namespace http
