#include "http/http_client.h"

#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kUserAgent[] = "cctv-upload/1.0";
constexpr long kMaxRedirects = 5;
// The callers read only the start of an answer; a runaway body must not fill the memory.
constexpr qsizetype kMaxResponseBytes = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds kProgressInterval{100};
constexpr long kUploadBufferBytes = 512 * 1024;
// The longest the worker sleeps on its sockets before it looks at the abort flag again.
constexpr int kPollMilliseconds = 50;

constexpr auto kRequestFailed = "REST request failed: %1"_L1;
constexpr auto kAborted = "Operation aborted"_L1;
constexpr auto kConnectTimedOut = "Connection timed out after %1 milliseconds"_L1;
constexpr auto kBodyReadFailed = "Reading the request body failed"_L1;
constexpr auto kHeadersCutShort = "The connection closed before the end of the response headers"_L1;
constexpr auto kCaFileUnreadable = "Cannot read the certificate file %1"_L1;
constexpr auto kTooManyRedirects = "Maximum (%1) redirects followed"_L1;
constexpr auto kDowngradeRefused = "Refused to follow a redirect from https to http: %1"_L1;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ShareDeleter {
    void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// libcurl's global state and the cookie jar all requests share. Made once, on first use, and kept
// for the program's run, so that a cookie a server sets goes back with every later request.
class CurlRuntime {
public:
    static CurlRuntime& instance() {
        static CurlRuntime runtime;
        return runtime;
    }
    CURLSH* share() const { return m_share.get(); }

private:
    CurlRuntime() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_share.reset(curl_share_init());
        curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(m_share.get(), CURLSHOPT_LOCKFUNC, &CurlRuntime::lock);
        curl_share_setopt(m_share.get(), CURLSHOPT_UNLOCKFUNC, &CurlRuntime::unlock);
        curl_share_setopt(m_share.get(), CURLSHOPT_USERDATA, this);
    }
    ~CurlRuntime() {
        m_share.reset();
        curl_global_cleanup();
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CurlRuntime*>(self)->m_locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CurlRuntime*>(self)->m_locks[data].unlock();
    }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
    ShareHandle m_share;
};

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
    return origin && origin == originOf(second);
}

bool isHttps(const QByteArray& url) {
    const auto origin = originOf(url);
    return origin && origin->scheme == "https";
}

// The reason phrase of a status line such as "HTTP/1.1 503 Service Unavailable", as sent.
QByteArray reasonPhrase(QByteArray statusLine) {
    while (statusLine.endsWith('\n') || statusLine.endsWith('\r'))
        statusLine.chop(1);
    const qsizetype codeStart = statusLine.indexOf(' ');
    const qsizetype reasonStart = codeStart < 0 ? -1 : statusLine.indexOf(' ', codeStart + 1);
    return reasonStart < 0 ? QByteArray() : statusLine.mid(reasonStart + 1);
}

// One POST and the redirects it meets. Redirects are followed here rather than by libcurl, which
// would carry every header to whatever origin a redirect names; each hop chooses its own. The
// callbacks run on the worker thread; the calling thread reads the answer only after it has
// joined the worker.
class Transfer {
public:
    Transfer(const Request& request, const ClientOptions& options) : m_request(request), m_options(options) {}

    // Returns the reason the request cannot be made, or nothing.
    QString setUp();
    // Returns the transport's reason for a failure, or nothing once the last answer is in.
    QString run(const std::atomic<bool>& abort);
    common::Result<Response> answer() const;

    qint64 bodySize() const { return m_request.body ? m_request.body->size() : 0; }
    qint64 bodySent() const { return m_bodySent; }

private:
    // The request at the current URL, to its answer.
    QString perform(CURLM* multi, const std::atomic<bool>& abort);
    QString finishedReason(CURLM* multi);
    // Where the last answer redirects to, if it is a redirect.
    std::optional<QByteArray> redirectTarget() const;
    // Sets the handle up for the next hop, to url.
    QString follow(const QByteArray& url);
    bool rewindBody();

    static size_t onRead(char* buffer, size_t size, size_t count, void* self);
    static int onSeek(void* self, curl_off_t offset, int origin);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onSocket(void* self, curl_socket_t, curlsocktype);
    static int onConnected(void* self, char*, char*, int, int);

    const Request& m_request;
    const ClientOptions& m_options;
    EasyHandle m_easy;
    HeaderList m_headers;          // for the request's own origin
    HeaderList m_headersElsewhere; // for any other, without the origin headers
    std::array<char, CURL_ERROR_SIZE> m_error{};
    std::atomic<qint64> m_bodySent{0};
    bool m_bodyFailed = false;
    bool m_headersEnded = false;
    std::optional<Clock::time_point> m_connectingSince;
    QByteArray m_reason;
    QByteArray m_contentType;
    QByteArray m_body;
};

bool addHeader(HeaderList& list, const QByteArray& line) {
    curl_slist* longer = curl_slist_append(list.get(), line.constData());
    if (!longer)
        return false;
    list.release();
    list.reset(longer);
    return true;
}

// "Name:" would take a header away; "Name;" is how libcurl sends one with an empty value.
bool addHeaders(HeaderList& list, const QList<Header>& headers) {
    for (const auto& [name, value] : headers) {
        if (!addHeader(list, value.isEmpty() ? name + ';' : name + ": " + value))
            return false;
    }
    return true;
}

QString Transfer::setUp() {
    // First, so that libcurl's global set-up is ours and never an implicit one in curl_easy_init.
    CURLSH* const cookieJar = CurlRuntime::instance().share();
    const QString outOfMemory = QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    m_easy.reset(curl_easy_init());
    if (!m_easy)
        return outOfMemory;

    const bool hasContentType =
        std::any_of(m_request.headers.begin(), m_request.headers.end(), [](const Header& header) {
            return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    for (HeaderList* list : {&m_headers, &m_headersElsewhere}) {
        // Without these libcurl would claim a form body the caller never made, and hold the body
        // back waiting for a "100 Continue".
        if (!addHeaders(*list, m_request.headers) ||
            (!hasContentType && !addHeader(*list, "Content-Type:")) || !addHeader(*list, "Expect:"))
            return outOfMemory;
    }
    if (!addHeaders(m_headers, m_request.originHeaders))
        return outOfMemory;

    CURL* easy = m_easy.get();
    CURLcode code = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK)
            code = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_ERRORBUFFER, m_error.data());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_URL, m_request.url.constData());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_HTTPHEADER, m_headers.get());

    set(CURLOPT_POST, 1L);
    if (m_request.body) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize()));
        set(CURLOPT_READFUNCTION, &Transfer::onRead);
        set(CURLOPT_READDATA, this);
        set(CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
        set(CURLOPT_SEEKDATA, this);
    } else {
        set(CURLOPT_POSTFIELDS, "");
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    // Larger pieces than libcurl's default 64 KiB: fewer reads and sends per byte.
    set(CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
    if (m_options.maxSendBytesPerSecond > 0)
        set(CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(m_options.maxSendBytesPerSecond));

    // libcurl's connect limit would count name resolution too, which has none: the connect step
    // is timed from the first socket to the ready connection (onSocket, onConnected, run).
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
    set(CURLOPT_SOCKOPTFUNCTION, &Transfer::onSocket);
    set(CURLOPT_SOCKOPTDATA, this);
    set(CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
    set(CURLOPT_PREREQDATA, this);
    // Each send step and each wait for data: nothing moving for the whole step ends the request.
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, m_options.stepTimeoutSeconds);

    set(CURLOPT_SHARE, cookieJar);
    set(CURLOPT_COOKIEFILE, "");

    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_options.caFile.isEmpty()) {
        QFile extra(m_options.caFile);
        if (!extra.open(QIODevice::ReadOnly))
            return kCaFileUnreadable.arg(m_options.caFile);
        // A certificate blob replaces libcurl's default bundle, so the system's goes in front of it.
        QByteArray bundle;
        char* systemBundle = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle) {
            QFile system(QString::fromLocal8Bit(systemBundle));
            if (system.open(QIODevice::ReadOnly))
                bundle = system.readAll() + '\n';
        }
        bundle += extra.readAll();
        curl_blob blob{bundle.data(), static_cast<size_t>(bundle.size()), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
    }

    set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    set(CURLOPT_WRITEDATA, this);
    return code == CURLE_OK ? QString() : QString::fromUtf8(curl_easy_strerror(code));
}

QString Transfer::run(const std::atomic<bool>& abort) {
    // One multi handle for every hop, so that a redirect to the same server reuses its connection.
    const MultiHandle multi(curl_multi_init());
    if (!multi)
        return QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    for (long redirects = 0;; ++redirects) {
        if (QString reason = perform(multi.get(), abort); !reason.isEmpty())
            return reason;
        const std::optional<QByteArray> target = redirectTarget();
        if (!target)
            return {};
        if (redirects == kMaxRedirects)
            return kTooManyRedirects.arg(QString::number(kMaxRedirects));
        if (QString reason = follow(*target); !reason.isEmpty())
            return reason;
    }
}

QString Transfer::perform(CURLM* multi, const std::atomic<bool>& abort) {
    m_error[0] = '\0';
    if (curl_multi_add_handle(multi, m_easy.get()) != CURLM_OK)
        return QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    const MultiAttachment attachment(multi, m_easy.get());

    const std::chrono::milliseconds stepLimit = std::chrono::seconds(m_options.stepTimeoutSeconds);
    for (;;) {
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK)
            return QString::fromUtf8(curl_multi_strerror(code));
        if (running == 0)
            return finishedReason(multi);
        if (abort)
            return kAborted;
        if (m_connectingSince) {
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *m_connectingSince);
            if (waited >= stepLimit)
                return kConnectTimedOut.arg(QString::number(waited.count()));
        }
        if (const CURLMcode code = curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
            code != CURLM_OK)
            return QString::fromUtf8(curl_multi_strerror(code));
    }
}

QString Transfer::finishedReason(CURLM* multi) {
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    }
    // libcurl takes an answer whose headers never ended for a whole one; its status is no answer.
    if (result == CURLE_OK)
        return m_headersEnded ? QString() : QString(kHeadersCutShort);
    if (m_bodyFailed)
        return kBodyReadFailed;
    return QString::fromUtf8(m_error[0] ? m_error.data() : curl_easy_strerror(result));
}

std::optional<QByteArray> Transfer::redirectTarget() const {
    long status = 0;
    char* target = nullptr;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(m_easy.get(), CURLINFO_REDIRECT_URL, &target);
    if (status < 300 || status > 399 || !target)
        return std::nullopt;
    return QByteArray(target);
}

QString Transfer::follow(const QByteArray& url) {
    long status = 0;
    char* current = nullptr;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(m_easy.get(), CURLINFO_EFFECTIVE_URL, &current);
    if (m_request.refuseDowngrade && isHttps(current) && !isHttps(url))
        return kDowngradeRefused.arg(QString::fromUtf8(url));

    CURL* easy = m_easy.get();
    CURLcode code = curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    if (code == CURLE_OK) {
        curl_slist* headers = sameOrigin(m_request.url, url) ? m_headers.get() : m_headersElsewhere.get();
        code = curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    }
    // 301, 302 and 303 go on as a GET without the body; any other redirect repeats the request,
    // a POST with its body from the first byte.
    if (code == CURLE_OK && (status == 301 || status == 302 || status == 303))
        code = curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    else if (code == CURLE_OK && m_request.body && !rewindBody())
        return kBodyReadFailed;
    return code == CURLE_OK ? QString() : QString::fromUtf8(curl_easy_strerror(code));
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
    if (status >= 500)
        return common::failure(statusLine);
    return Response{static_cast<int>(status), m_contentType, m_body, statusLine};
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
        transfer->m_contentType.clear();
        transfer->m_body.clear();
        transfer->m_headersEnded = false;
    } else if (line == "\r\n" || line == "\n") {
        transfer->m_headersEnded = true;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        if (line.left(colon).trimmed().compare("Content-Type", Qt::CaseInsensitive) == 0)
            transfer->m_contentType = line.mid(colon + 1).trimmed();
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

// Runs the transfer on a worker thread while this thread keeps servicing its events.
QString runServicingEvents(Transfer& transfer, std::atomic<bool>& abort, const ProgressFunction& progress) {
    QEventLoop loop;
    std::atomic<bool> finished{false};
    QString reason;

    qint64 reported = -1;
    QTimer progressTimer;
    progressTimer.setInterval(kProgressInterval);
    QObject::connect(&progressTimer, &QTimer::timeout, [&] {
        if (const qint64 sent = transfer.bodySent(); sent != reported) {
            reported = sent;
            progress(sent, transfer.bodySize());
        }
    });
    {
        const std::jthread worker([&] {
            reason = transfer.run(abort);
            finished = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (progress)
            progressTimer.start();
        loop.exec();
        // The loop also ends when the application quits; the transfer must not outlive post().
        if (!finished)
            abort = true;
    }
    progressTimer.stop();
    if (progress)
        progress(transfer.bodySent(), transfer.bodySize());
    return reason;
}

} // namespace

HttpClient::HttpClient(ClientOptions options) : m_options(std::move(options)) {}

HttpClient::~HttpClient() = default;

common::Result<Response> HttpClient::post(const Request& request, const ProgressFunction& progress) {
    if (m_abort)
        return common::failure(kRequestFailed.arg(kAborted));
    Transfer transfer(request, m_options);
    QString reason = transfer.setUp();
    if (reason.isEmpty())
        reason = runServicingEvents(transfer, m_abort, progress);
    if (!reason.isEmpty())
        return common::failure(kRequestFailed.arg(reason));
    return transfer.answer();
}

void HttpClient::abort() {
    m_abort = true;
}

} // namespace http
