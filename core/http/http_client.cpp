/*
 * Runs one POST through a Transfer: post() clears the previous answer, fails at once when aborted,
 * sets the transfer up, reports its route and runs it against the abort flag. Any failure comes
 * back wrapped in the REST failure text, and whatever failure kind the transfer reports goes to
 * requestFailed.
 */
#include "http/http_client.h"

#include "http/transfer.h"

#include <QMutex>

using namespace Qt::Literals::StringLiterals;

namespace http {
namespace {

constexpr auto kRequestFailed = "REST request failed: %1"_L1;

// Tells routeChanged of a route other than the last one told in this run.
void tellRoute(const ClientOptions& options, const ProxyRoute& route) {
    static QMutex mutex;
    // Starts as the direct route's text, so a run whose requests all go directly never tells
    // routeChanged anything.
    static QString lastTold = routeText(ProxyRoute{});
    const QString text = routeText(route);
    {
        const QMutexLocker lock(&mutex);
        if (text == lastTold || !options.routeChanged)
            return;
        lastTold = text;
    }
    // Called after the lock is released, so the callback never runs while the mutex is held.
    options.routeChanged(text);
}

} // namespace

QDateTime httpDate(QByteArray text) {
    // Qt reads the zone of an RFC 2822 date only as a number; HTTP always writes it as "GMT".
    text = text.trimmed();
    // For example, "Sun, 06 Nov 1994 08:49:37 GMT" becomes "Sun, 06 Nov 1994 08:49:37 +0000".
    // Trimming first keeps trailing blanks from hiding the suffix.
    if (text.endsWith(" GMT"))
        text.replace(text.size() - 3, 3, "+0000");
    return QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
}

QByteArray Response::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

HttpClient::HttpClient(ClientOptions options) : m_options(std::move(options)) {}

HttpClient::~HttpClient() = default;

common::Result<Response> HttpClient::post(const Request& request, const ProgressFunction& progress) {
    m_lastAnswer = {};
    if (m_abort)
        return common::failure(kRequestFailed.arg(kAborted));
    Transfer transfer(request, m_options);
    common::Result<void> done = transfer.setUp();
    if (done.ok()) {
        tellRoute(m_options, transfer.route());
        done = transfer.run(m_abort, progress);
    }
    if (done.ok())
        m_lastAnswer = transfer.lastAnswer();
    common::Result<Response> answer =
        done.ok() ? transfer.answer() : common::failure(kRequestFailed.arg(done.failure()));
    if (const std::optional<FailureKind> kind = transfer.failureKind(); kind && m_options.requestFailed)
        m_options.requestFailed(*kind);
    return answer;
}

void HttpClient::abort() {
    m_abort = true;
}

} // namespace http
