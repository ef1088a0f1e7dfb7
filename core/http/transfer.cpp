#include "http/transfer.h"

#include "http/redirect_policy.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace http {
namespace {

// The callers read only the start of an answer; a runaway body must not fill the memory.
constexpr qsizetype kMaxResponseBytes = 4 * 1024 * 1024;
// The longest a transfer sleeps on its sockets before it looks at the abort flag again.
constexpr int kPollMilliseconds = 50;
// How often the body's progress is told while the transfer runs, whether or not it moved: the
// caller keeps its own beat by it.
constexpr std::chrono::milliseconds kProgressInterval{100};

constexpr auto kConnectTimedOut = "Connection timed out after %1 milliseconds"_L1;
constexpr auto kBodyReadFailed = "Reading the request body failed"_L1;
constexpr auto kHeadersCutShort = "The connection closed before the end of the response headers"_L1;

// Takes the easy handle out of the multi handle on every path before either is cleaned up.
class MultiAttachment {
public:
    MultiAttachment(CURLM* multi, CURL* easy) : m_multi(multi), m_easy(easy) {}
    ~MultiAttachment() { curl_multi_remove_handle(m_multi, m_easy); }
    MultiAttachment(const MultiAttachment&) = delete;
    MultiAttachment& operator=(const MultiAttachment&) = delete;

private:
    CURLM* m_multi;
    CURL* m_easy;
};

QString statusLinePrefix(long version) {
    switch (version) {
    case CURL_HTTP_VERSION_1_0:
        return u"HTTP/1.0 "_s;
    case CURL_HTTP_VERSION_1_1:
        return u"HTTP/1.1 "_s;
    case CURL_HTTP_VERSION_2_0:
        return u"HTTP/2.0 "_s;
    default:
        return {};
    }
}

// The reason phrase of a status line such as "HTTP/1.1 503 Service Unavailable", as sent.
QByteArray reasonPhrase(QByteArray statusLine) {
    while (statusLine.endsWith('\n') || statusLine.endsWith('\r'))
        statusLine.chop(1);
    const qsizetype codeStart = statusLine.indexOf(' ');
    const qsizetype reasonStart = codeStart < 0 ? -1 : statusLine.indexOf(' ', codeStart + 1);
    return reasonStart < 0 ? QByteArray() : statusLine.mid(reasonStart + 1);
}

} // namespace

common::Result<void> Transfer::setUp() {
    m_easy = newEasyHandle();
    if (!m_easy)
        return curlFailure(CURLE_OUT_OF_MEMORY);
    common::Result<HeaderLists> headers = headerLists(m_request);
    if (!headers.ok())
        return common::failure(headers.failure());
    m_headers = std::move(headers).value();

    EasyOptions options(m_easy.get());
    options.set(CURLOPT_ERRORBUFFER, m_error.data());
    // The transfer runs on the engine's thread beside the window's, where libcurl must neither install
    // signal handlers nor raise signals.
    options.set(CURLOPT_NOSIGNAL, 1L);
    setRequestOptions(options, m_request, m_options, m_headers.origin.get());
    takeRoute(options, m_request.url);
    if (m_request.body) {
        options.set(CURLOPT_READFUNCTION, &Transfer::onRead);
        options.set(CURLOPT_READDATA, this);
        options.set(CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
        options.set(CURLOPT_SEEKDATA, this);
    }
    // libcurl's connect limit would count name resolution too, which has none: the connect step
    // is timed from the first socket to the ready connection (onSocket, onConnected, perform).
    options.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
    options.set(CURLOPT_SOCKOPTFUNCTION, &Transfer::onSocket);
    options.set(CURLOPT_SOCKOPTDATA, this);
    options.set(CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
    options.set(CURLOPT_PREREQDATA, this);
    options.set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    options.set(CURLOPT_HEADERDATA, this);
    options.set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    options.set(CURLOPT_WRITEDATA, this);
    m_trust.setFirst(options);
    return options.result();
}

common::Result<void> Transfer::run(const std::atomic<bool>& abort, const ProgressFunction& progress) {
    const common::Result<void> result = runHops(abort, progress);
    if (progress)
        progress(m_bodySent, bodySize());
    return result;
}

common::Result<void> Transfer::runHops(const std::atomic<bool>& abort, const ProgressFunction& progress) {
    // One multi handle for every hop, so that a redirect to the same server reuses its connection.
    const MultiHandle multi(curl_multi_init());
    if (!multi)
        return curlFailure(CURLE_OUT_OF_MEMORY);
    for (long followed = 0;; ++followed) {
        common::Result<void> performed = perform(multi.get(), abort, progress);
        while (!performed.ok() && std::exchange(m_tryAgain, false)) {
            if (m_request.body && !rewindBody())
                return common::failure(kBodyReadFailed);
            performed = perform(multi.get(), abort, progress);
        }
        if (!performed.ok())
            return performed;
        const common::Result<std::optional<Redirect>> redirect =
            nextRedirect(m_easy.get(), m_request, followed);
        if (!redirect.ok())
            return common::failure(redirect.failure());
        if (!redirect.value())
            return {};
        if (common::Result<void> hop = follow(*redirect.value()); !hop.ok())
            return hop;
    }
}

void Transfer::reportProgress(const ProgressFunction& progress) {
    const Clock::time_point now = Clock::now();
    if (!progress || now - m_lastProgressReport < kProgressInterval)
        return;
    m_lastProgressReport = now;
    progress(m_bodySent, bodySize());
}

common::Result<void> Transfer::perform(CURLM* multi, const std::atomic<bool>& abort,
                                       const ProgressFunction& progress) {
    m_error[0] = '\0';
    if (curl_multi_add_handle(multi, m_easy.get()) != CURLM_OK)
        return curlFailure(CURLE_OUT_OF_MEMORY);
    const MultiAttachment attachment(multi, m_easy.get());

    const std::chrono::milliseconds stepLimit = std::chrono::seconds(m_options.stepTimeoutSeconds);
    for (;;) {
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK)
            return curlFailure(code);
        if (running == 0)
            return finishedResult(multi);
        if (abort)
            return common::failure(kAborted);
        reportProgress(progress);
        if (m_connectingSince) {
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *m_connectingSince);
            if (waited >= stepLimit)
                return failed(CURLE_OPERATION_TIMEDOUT,
                              kConnectTimedOut.arg(QString::number(waited.count())));
        }
        if (const CURLMcode code = curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
            code != CURLM_OK)
            return curlFailure(code);
    }
}

common::Result<void> Transfer::finishedResult(CURLM* multi) {
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    }
    // libcurl takes an answer whose headers never ended for a whole one; its status is no answer.
    if (result == CURLE_OK) {
        if (!m_headersEnded)
            return common::failure(kHeadersCutShort);
        return {};
    }
    if (m_bodyFailed)
        return common::failure(kBodyReadFailed);
    if (EasyOptions next(m_easy.get()); m_trust.setNext(next, result)) {
        m_tryAgain = true;
        return curlFailure(result);
    }
    const QString advice = certificateAdvice(m_easy.get(), result);
    if (m_error[0])
        return failed(result, QString::fromUtf8(m_error.data()) + advice);
    return failed(result, curlFailure(result).text + advice);
}

common::Failure Transfer::failed(CURLcode result, const QString& text) const {
    const QString routeFault = routeFailure(m_easy.get(), result, 0, m_route);
    m_failureKind = http::failureKind(result, !routeFault.isEmpty());
    return common::failure(routeFault.isEmpty() ? text : text + u" ("_s + routeFault + u')');
}

void Transfer::takeRoute(EasyOptions& options, const QByteArray& url) {
    m_route = chooseRoute(url, m_options.proxy);
    setProxyOptions(options, m_route, m_options.proxy);
}

common::Result<void> Transfer::follow(const Redirect& redirect) {
    EasyOptions options(m_easy.get());
    options.set(CURLOPT_URL, redirect.url.constData());
    takeRoute(options, redirect.url);
    m_trust.setFirst(options);
    options.set(CURLOPT_HTTPHEADER, redirect.toOrigin ? m_headers.origin.get() : m_headers.elsewhere.get());
    if (redirect.asGet)
        options.set(CURLOPT_HTTPGET, 1L);
    else if (options.ok() && m_request.body && !rewindBody())
        return common::failure(kBodyReadFailed);
    return options.result();
}

bool Transfer::rewindBody() {
    if (!m_request.body->rewind())
        return false;
    m_bodySent = 0;
    return true;
}

common::Result<Response> Transfer::answer() const {
    long status = 0;
    long version = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(m_easy.get(), CURLINFO_HTTP_VERSION, &version);
    const QString statusLine =
        statusLinePrefix(version) + QString::number(status) + u' ' + QString::fromLatin1(m_reason);
    // A proxy's refusal is no answer of the server's.
    if (const QString routeFault =
            status == 407 ? routeFailure(m_easy.get(), CURLE_OK, status, m_route) : QString();
        !routeFault.isEmpty()) {
        m_failureKind = FailureKind::Proxy;
        return common::failure(statusLine + u" ("_s + routeFault + u')');
    }
    if (status >= 400)
        m_failureKind = FailureKind::HttpStatus;
    if (status >= 500)
        return common::failure(statusLine);
    char* redirectUrl = nullptr;
    curl_easy_getinfo(m_easy.get(), CURLINFO_REDIRECT_URL, &redirectUrl);
    // Only a redirect that would drop the body is left unfollowed.
    if (redirectUrl && status >= 300 && status < 400)
        m_failureKind = FailureKind::Redirect;
    Response response{static_cast<int>(status), {}, m_body, statusLine, QByteArray(redirectUrl),
                      m_answerHeaders};
    response.contentType = response.header("Content-Type");
    return response;
}

LastAnswer Transfer::lastAnswer() const {
    long status = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    Response headers;
    headers.headers = m_answerHeaders;
    return {static_cast<int>(status), headers.header("Retry-After")};
}

size_t Transfer::onRead(char* buffer, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    BodySource& body = *transfer->m_request.body;
    const qint64 left = body.size() - transfer->m_bodySent;
    const qint64 wanted = std::min(static_cast<qint64>(size * count), left);
    if (wanted <= 0)
        return 0;
    const qint64 got = body.read(buffer, wanted);
    // A body that ends before its announced length would leave the server waiting for the rest.
    if (got <= 0 || got > wanted) {
        transfer->m_bodyFailed = true;
        return CURL_READFUNC_ABORT;
    }
    transfer->m_bodySent += got;
    return static_cast<size_t>(got);
}

int Transfer::onSeek(void* self, curl_off_t offset, int origin) {
    auto* transfer = static_cast<Transfer*>(self);
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return transfer->rewindBody() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    if (line.startsWith("HTTP/")) {
        // A new answer begins (after a redirect or an interim answer): only the last one counts.
        transfer->m_reason = reasonPhrase(line);
        transfer->m_answerHeaders.clear();
        transfer->m_body.clear();
        transfer->m_headersEnded = false;
    } else if (line == "\r\n" || line == "\n") {
        transfer->m_headersEnded = true;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        const Header header{line.left(colon).trimmed(), line.mid(colon + 1).trimmed()};
        if (transfer->m_options.serverTime && header.first.compare("Date", Qt::CaseInsensitive) == 0) {
            // Every answer is a witness of the time, a redirect's and a proxy's included.
            const QDateTime serverTime = httpDate(header.second);
            if (serverTime.isValid())
                transfer->m_options.serverTime(serverTime);
        }
        transfer->m_answerHeaders.append(header);
    }
    return size * count;
}

size_t Transfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const qsizetype room = kMaxResponseBytes - transfer->m_body.size();
    transfer->m_body.append(data, std::min(room, static_cast<qsizetype>(size * count)));
    return size * count;
}

int Transfer::onSocket(void* self, curl_socket_t, curlsocktype) {
    auto* transfer = static_cast<Transfer*>(self);
    if (!transfer->m_connectingSince)
        transfer->m_connectingSince = Clock::now();
    return CURL_SOCKOPT_OK;
}

int Transfer::onConnected(void* self, char*, char*, int, int) {
    static_cast<Transfer*>(self)->m_connectingSince.reset();
    return CURL_PREREQFUNC_OK;
}

} // namespace http
