/*
 * Drives http::HttpClient::post against local servers and checks both what goes out on the wire
 * and what comes back: request heads, status handling, redirects, limits, stalls, TLS trust,
 * cookies, progress, aborts and proxy variables. Each test starts its own server and keeps it
 * alive for the whole test. A RawResponder is given the bytes it answers with, and lastRequest()
 * returns the raw request it got. A LoopbackServer is given httplib routes. The test builds a
 * request with postTo, then compares result.failure() and the Response fields. PatternBody streams
 * a byte sequence that patternBytes rebuilds, so a server's copy can be checked byte for byte, and
 * SeenRequest carries what a route handler saw back to the test thread.
 */
#include "http/http_client.h"
#include "loopback_server.h"
#include "raw_responder.h"
#include "test_certificate.h"
#include "test_system.h"

#include <QCoreApplication>
#include <QMap>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using http::HttpClient;
using HttpResult = common::Result<http::Response>;
using loopback::RawResponder;

using Headers = QList<QPair<QByteArray, QByteArray>>;

namespace {

// Every failure text checked here starts with this prefix. Tests that cannot predict the rest of
// the text compare only this start.
const QString failurePrefix = u"REST request failed: "_s;
// A failure starting with this text marks a stall in the connect step. stalledServer expects it
// for those rows and rejects it for later stalls.
const QString connectTimedOut = u"REST request failed: Connection timed out after"_s;
// The exact failure text for an aborted request. stalledServer also checks that a timeout never
// reports itself this way.
const QString aborted = u"REST request failed: Operation aborted"_s;
const QByteArray okAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
const QByteArray silence; // a RawResponder that never answers

// Worked values: index 250 gives 250, index 251 gives 0 ^ 1 = 1, and index 502 gives 0 ^ 2 = 2, so
// each run of 251 bytes differs from the one before.
char patternByte(qint64 index) {
    // Not periodic in any buffer size, so a lost, doubled or shifted piece shows.
    return static_cast<char>((index % 251) ^ (index / 251 % 256));
}

// Rebuilds the first size bytes that a fresh PatternBody yields, for comparing against what a
// server received.
QByteArray patternBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = patternByte(i);
    return bytes;
}

// A body made on the fly, never held in memory as a whole. It can run dry after `available`
// bytes (answering `endResult` from then on) and can take its time over every piece.
class PatternBody : public http::BodySource {
public:
    // A negative available means the whole size can be read. For example, PatternBody(100000,
    // 70000, -1) declares 100000 bytes, hands out 70000, and then returns -1 on every later read.
    explicit PatternBody(qint64 size, qint64 available = -1, qint64 endResult = 0)
        : m_size(size), m_available(available < 0 ? size : available), m_endResult(endResult) {}

    qint64 size() const override { return m_size; }
    // The delay applies to every call, including the calls that only report the end.
    qint64 read(char* buffer, qint64 maxBytes) override {
        if (m_delayMs > 0)
            QThread::msleep(m_delayMs);
        // The cap is what remains of m_available, not of m_size, so a short body runs dry while
        // size() still promises more.
        const qint64 count = std::min(maxBytes, m_available - m_position);
        // Once dry, every read returns m_endResult: 0 reads as an early end and -1 as a read
        // error.
        if (count <= 0)
            return m_endResult;
        // Each byte depends only on its absolute position, so pieces of any size join up to match
        // patternBytes.
        for (qint64 i = 0; i < count; ++i)
            buffer[i] = patternByte(m_position + i);
        m_position += count;
        return count;
    }
    // Always succeeds. The counter lets redirects check that a resent body was read again from its
    // start.
    bool rewind() override {
        m_position = 0;
        ++m_rewinds;
        return true;
    }

    // Set before the body is posted, since read() runs during the post.
    void setDelayPerRead(unsigned long milliseconds) { m_delayMs = milliseconds; }
    int rewinds() const { return m_rewinds; }

private:
    const qint64 m_size;
    const qint64 m_available;
    const qint64 m_endResult;
    unsigned long m_delayMs = 0;
    qint64 m_position = 0;
    int m_rewinds = 0;
};

// Only the URL and body are set. The default null body means the request carries no body.
http::Request postTo(const QByteArray& url, std::shared_ptr<http::BodySource> body = {}) {
    http::Request request;
    request.url = url;
    request.body = std::move(body);
    return request;
}

// What the last request a server handled looked like, kept across the server's threads.
class SeenRequest {
public:
    // Runs on the server's handler threads. The mutex lets the test thread read the fields once
    // post() has returned.
    void record(const httplib::Request& request) {
        const std::lock_guard lock(m_mutex);
        m_method = QByteArray::fromStdString(request.method);
        m_body = QByteArray::fromStdString(request.body);
        // Recorded apart from the body, so a GET without a body can be told from one that carries
        // Content-Length: 0.
        m_hasLength = request.has_header("Content-Length");
    }
    QByteArray method() const {
        const std::lock_guard lock(m_mutex);
        return m_method;
    }
    QByteArray body() const {
        const std::lock_guard lock(m_mutex);
        return m_body;
    }
    bool hasLength() const {
        const std::lock_guard lock(m_mutex);
        return m_hasLength;
    }

private:
    mutable std::mutex m_mutex;
    QByteArray m_method;
    QByteArray m_body;
    bool m_hasLength = false;
};

// Routes of a redirecting server: /hop/<status>/<n> redirects with that status n times in a row,
// then /target records the request and answers "arrived"; /status/<code> answers with that
// code alone.
void redirectRoutes(httplib::Server& server, SeenRequest& seen) {
    const auto hop = [](const httplib::Request& request, httplib::Response& response) {
        // matches[1] is the status and matches[2] the number of hops left. Example: /hop/302/3
        // redirects to /hop/302/2, then to /hop/302/1, then to /target, which makes three
        // redirects.
        const int status = std::stoi(request.matches[1]);
        const int left = std::stoi(request.matches[2]);
        response.set_redirect(
            left > 1 ? "/hop/" + std::to_string(status) + '/' + std::to_string(left - 1) : "/target", status);
    };
    const auto target = [&seen](const httplib::Request& request, httplib::Response& response) {
        seen.record(request);
        response.set_content("arrived", "text/plain");
    };
    // No body and no Content-Type: none may be left over from an answer before.
    const auto status = [](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
    };
    // Both methods are registered: a followed 301–303 arrives as GET, while 307 and 308 arrive as
    // POST.
    server.Post(R"(/hop/(\d+)/(\d+))", hop);
    server.Get(R"(/hop/(\d+)/(\d+))", hop);
    server.Post("/target", target);
    server.Get("/target", target);
    server.Post(R"(/status/(\d+))", status);
    server.Get(R"(/status/(\d+))", status);
}

} // namespace

// QTest runs each slot once per row that its _data slot adds, and the row values are read with
// QFETCH or QTEST.
class HttpClientTest : public QObject {
    Q_OBJECT

private slots:
    void sendsRequestAsGiven_data();
    void sendsRequestAsGiven();
    void statusLines_data();
    void statusLines();
    void redirects_data();
    void redirects();
    void redirectLimit_data();
    void redirectLimit();
    void redirectLimitFailureText();
    void lastAnswerDecides_data();
    void lastAnswerDecides();
    void connectionRefused();
    void bodyThatCannotBeRead_data();
    void bodyThatCannotBeRead();
    void stalledServer_data();
    void stalledServer();
    void responseBodyIsCapped();
    void cookiesAreSentBack();
    void certificates_data();
    void certificates();
    void certificateNamingItsAddressAsIpOnly();
    void progressIsReported();
    void abortFromAnotherThread();
    void abortStaysInForce();
    void proxyVariables_data();
    void proxyVariables();

private:
    // Signs the servers that trust its authority through ClientOptions. certificates() makes a
    // separate one for the system-store rows.
    TestCertificate m_certificate;
};

void HttpClientTest::sendsRequestAsGiven_data() {
    QTest::addColumn<qint64>("bodySize"); // -1: no body at all
    QTest::addColumn<Headers>("headers");
    // Whether a Content-Type header is among the given ones. When it is not, the client must not
    // add one.
    QTest::addColumn<bool>("contentTypeGiven");

    QTest::newRow("empty body, form type")
        << qint64(-1)
        << Headers{{"auth_key", "5B1F0C72-9D3E-4A68-8E21-47C0AF6D13B9"},
                   {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                   {"Accept-Charset", "UTF-8, *;q=0.8"},
                   {"Content-Type", "application/x-www-form-urlencoded"}}
        << true;
    // 3 MiB plus 7 bytes, which is larger than any single read and not a round size. The header
    // name "Content-type" checks that names go out exactly as given.
    QTest::newRow("streamed multipart body")
        << qint64(3 * 1024 * 1024 + 7)
        << Headers{{"Content-type", "multipart/form-data; boundary=--------010224101530123"},
                   {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"}}
        << true;
    // An empty value must go out as "X-Station:" with nothing after the colon, which is how the
    // check below builds the line.
    QTest::newRow("no content type, empty header value")
        << qint64(10) << Headers{{"X-Station", ""}, {"X-Line", "7"}} << false;
}

void HttpClientTest::sendsRequestAsGiven() {
    QFETCH(qint64, bodySize);
    QFETCH(Headers, headers);
    QFETCH(bool, contentTypeGiven);
    RawResponder server(okAnswer);

    http::Request request = postTo(server.url("/cctvs/base"));
    request.headers = headers;
    if (bodySize >= 0)
        request.body = std::make_shared<PatternBody>(bodySize);
    const HttpResult result = HttpClient().post(request);
    QCOMPARE(result.failure(), QString());
    QCOMPARE(result->status, 200);

    const QByteArray sent = server.lastRequest();
    // The head runs up to the blank line. Keeping its final CRLF (headerEnd + 2) lets every header
    // line, the last one included, be matched as CRLF name: value CRLF.
    const qsizetype headerEnd = sent.indexOf("\r\n\r\n");
    QVERIFY(headerEnd > 0);
    const QByteArray head = sent.left(headerEnd + 2);
    QVERIFY(head.startsWith("POST /cctvs/base HTTP/1.1\r\n"));
    for (const auto& [name, value] : headers) {
        const QByteArray line = "\r\n" + name + ':' + (value.isEmpty() ? "" : " " + value) + "\r\n";
        QVERIFY2(head.contains(line), line.constData());
    }
    QVERIFY(head.contains("\r\nUser-Agent: cctv-upload/1.0\r\n"));
    // With no body (-1) the request must still state Content-Length: 0. std::max turns -1 into 0
    // for both this check and the body check.
    QVERIFY(
        head.contains("\r\nContent-Length: " + QByteArray::number(std::max<qint64>(bodySize, 0)) + "\r\n"));
    // No Expect header may be sent, in any letter case.
    QVERIFY(!head.toLower().contains("\r\nexpect:"));
    QCOMPARE(head.toLower().contains("\r\ncontent-type:"), contentTypeGiven);
    // The bytes after the head must equal the pattern exactly, so the body goes out unframed and
    // whole.
    QVERIFY(sent.mid(headerEnd + 4) == patternBytes(std::max<qint64>(bodySize, 0)));
}

void HttpClientTest::statusLines_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    // The failure column holds the full expected text. Rows with a 5xx status fail with the status
    // line as sent, while 2xx and 4xx rows come back as answers.
    QTest::newRow("HTTP/1.0 503") << QByteArray(
                                         "HTTP/1.0 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n")
                                  << u"HTTP/1.0 503 Service Unavailable"_s << 0 << QByteArray()
                                  << QByteArray();
    QTest::newRow("HTTP/1.1 500")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\noops!")
        << u"HTTP/1.1 500 Internal Server Error"_s << 0 << QByteArray() << QByteArray();
    QTest::newRow("reason phrase kept as sent")
        << QByteArray("HTTP/1.1 599 Storage  Full, try later\r\nContent-Length: 0\r\n\r\n")
        << u"HTTP/1.1 599 Storage  Full, try later"_s << 0 << QByteArray() << QByteArray();
    // Without a reason phrase, the failure text still ends with a space after the code.
    QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 502\r\nContent-Length: 0\r\n\r\n")
                                      << u"HTTP/1.1 502 "_s << 0 << QByteArray() << QByteArray();
    // The interim 100 is skipped, and the 503 after it decides the result.
    QTest::newRow("only the last answer after an interim one")
        << QByteArray(
               "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n")
        << u"HTTP/1.1 503 Service Unavailable"_s << 0 << QByteArray() << QByteArray();
    QTest::newRow("201 is an answer")
        << QByteArray(
               "HTTP/1.1 201 Created\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: 4\r\n\r\n"
               "done")
        << QString() << 201 << QByteArray("text/plain; charset=UTF-8") << QByteArray("done");
    // HTTP/1.0 without Content-Length: the body runs until the connection closes, and the
    // Content-Type value is expected without its surrounding spaces.
    QTest::newRow("HTTP/1.0 404 is an answer")
        << QByteArray("HTTP/1.0 404 Not Found\r\ncontent-type:  application/json \r\n\r\n{\"a\":1}")
        << QString() << 404 << QByteArray("application/json") << QByteArray("{\"a\":1}");
    QTest::newRow("499 is an answer")
        << QByteArray("HTTP/1.1 499 Client Closed\r\nContent-Length: 1\r\n\r\nx") << QString() << 499
        << QByteArray() << QByteArray("x");
    // A 200 that is cut off inside its headers counts as a failure, not as an answer.
    QTest::newRow("200 whose headers never end")
        << QByteArray("HTTP/1.1 200 OK\r\nX-Note: a\r\n")
        << u"REST request failed: The connection closed before the end of the response headers"_s << 0
        << QByteArray() << QByteArray();
    // The chunk framing is removed: 3 bytes plus 2 bytes give {"b"}.
    QTest::newRow("200 with chunked body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=euc-kr\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n3\r\n{\"b\r\n2\r\n\"}\r\n0\r\n\r\n")
        << QString() << 200 << QByteArray("application/json; charset=euc-kr") << QByteArray("{\"b\"}");
}

void HttpClientTest::statusLines() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, failure);
    RawResponder server(answer);

    const HttpResult result = HttpClient().post(postTo(server.url()));
    QCOMPARE(result.failure(), failure);
    // The Response fields are checked only when there is no failure, since the result is
    // dereferenced to read them.
    if (failure.isEmpty()) {
        QTEST(result->status, "status");
        QTEST(result->contentType, "contentType");
        QTEST(result->body, "body");
    }
}

// 301, 302 and 303 go on as a GET without the body. A request whose body they would drop (an
// upload) does not follow them: its answer is the redirect itself, with where it leads, so a page
// at the end (a sign-in page) cannot answer for a body it never got. 307 and 308 send it again.
void HttpClientTest::redirects_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<QByteArray>("arrivedBy"); // the method the target saw; empty: never reached

    for (const int status : {301, 302, 303}) {
        QTest::addRow("%d without a body", status) << status << false << QByteArray("GET");
        // With a body, arrivedBy is empty: the redirect itself comes back, and /target is never
        // reached.
        QTest::addRow("%d with a body", status) << status << true << QByteArray();
    }
    QTest::newRow("307") << 307 << true << QByteArray("POST");
    QTest::newRow("308") << 308 << true << QByteArray("POST");
}

void HttpClientTest::redirects() {
    QFETCH(int, status);
    QFETCH(bool, withBody);
    QFETCH(QByteArray, arrivedBy);
    SeenRequest seen;
    // The routes capture seen by reference. It is declared before server, so it is destroyed after
    // the server stops.
    LoopbackServer server([&](httplib::Server& routes) { redirectRoutes(routes, seen); });
    QVERIFY(server.isListening());

    // 200 KiB plus 3 bytes, so a resent body must have been read again in full.
    const qint64 size = 200 * 1024 + 3;
    const auto body = withBody ? std::make_shared<PatternBody>(size) : nullptr;
    const HttpResult result =
        HttpClient().post(postTo(server.url("/hop/" + QByteArray::number(status) + "/1"), body));
    QCOMPARE(result.failure(), QString());
    QCOMPARE(seen.method(), arrivedBy);
    // When the redirect is not followed, the result is the redirect itself, and redirectUrl is the
    // absolute /target URL.
    if (arrivedBy.isEmpty()) {
        QCOMPARE(result->status, status);
        QCOMPARE(result->redirectUrl, server.url("/target"));
        return;
    }
    QCOMPARE(result->status, 200);
    QCOMPARE(result->body, QByteArray("arrived"));
    QCOMPARE(result->redirectUrl, QByteArray());
    if (arrivedBy == "POST") {
        QVERIFY(seen.body() == patternBytes(size));
        // The second POST carries the full body only if the source was rewound at least once.
        QVERIFY(body->rewinds() >= 1);
    } else {
        QCOMPARE(seen.body(), QByteArray());
        // The GET carries neither a body nor a Content-Length header.
        QVERIFY(!seen.hasLength());
    }
}

void HttpClientTest::redirectLimit_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("redirects");
    QTest::addColumn<bool>("arrives");

    // Five redirects are followed, and a sixth fails the request, whether the redirects are 302 or
    // 307.
    QTest::newRow("five 302") << 302 << 5 << true;
    QTest::newRow("six 302") << 302 << 6 << false;
    QTest::newRow("five 307") << 307 << 5 << true;
    QTest::newRow("six 307") << 307 << 6 << false;
}

void HttpClientTest::redirectLimit() {
    QFETCH(int, status);
    QFETCH(int, redirects);
    QFETCH(bool, arrives);
    SeenRequest seen;
    LoopbackServer server([&](httplib::Server& routes) { redirectRoutes(routes, seen); });
    QVERIFY(server.isListening());

    // A 302 is followed only by a request without a body.
    const qint64 size = 5000;
    // Example: /hop/307/6 needs six redirects to reach /target. The limit stops it first, so
    // seen.method() stays empty.
    const QByteArray path = "/hop/" + QByteArray::number(status) + '/' + QByteArray::number(redirects);
    const HttpResult result = HttpClient().post(
        postTo(server.url(path), status == 307 ? std::make_shared<PatternBody>(size) : nullptr));
    if (arrives) {
        QCOMPARE(result.failure(), QString());
        QCOMPARE(result->body, QByteArray("arrived"));
        QCOMPARE(seen.body(), status == 307 ? patternBytes(size) : QByteArray());
    } else {
        QVERIFY2(result.failure().startsWith(failurePrefix), qPrintable(result.failure()));
        // An empty method shows that /target never ran.
        QCOMPARE(seen.method(), QByteArray());
    }
}

void HttpClientTest::redirectLimitFailureText() {
    // redirectLimit looks only at where the request ends; the operation log shows this whole text.
    SeenRequest seen;
    LoopbackServer server([&](httplib::Server& routes) { redirectRoutes(routes, seen); });
    QVERIFY(server.isListening());

    const HttpResult result =
        HttpClient().post(postTo(server.url("/hop/307/6"), std::make_shared<PatternBody>(10)));
    // The full text names the limit of five redirects that redirectLimit exercises.
    QCOMPARE(result.failure(), u"REST request failed: Maximum (5) redirects followed"_s);
}

// After redirects, the final status alone decides: a 2xx or 4xx comes back as an answer, and a 5xx
// fails with the final status line.
void HttpClientTest::lastAnswerDecides_data() {
    QTest::addColumn<int>("redirect");
    QTest::addColumn<int>("finalStatus");
    QTest::addColumn<QString>("failure");

    QTest::newRow("302 to 404") << 302 << 404 << QString();
    QTest::newRow("301 to 201") << 301 << 201 << QString();
    QTest::newRow("307 to 503") << 307 << 503 << u"HTTP/1.1 503 Service Unavailable"_s;
    QTest::newRow("303 to 500") << 303 << 500 << u"HTTP/1.1 500 Internal Server Error"_s;
}

void HttpClientTest::lastAnswerDecides() {
    QFETCH(int, redirect);
    QFETCH(int, finalStatus);
    QFETCH(QString, failure);
    SeenRequest seen;
    LoopbackServer server([&](httplib::Server& routes) {
        redirectRoutes(routes, seen);
        // Captures by value so the handler keeps this row's numbers. The redirect has its own body
        // and type, and the empty body and contentType expected in the result show these come from
        // the final /status answer.
        routes.Post("/moved", [=](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/status/" + std::to_string(finalStatus), redirect);
            response.set_content("see elsewhere", "text/html");
        });
    });
    QVERIFY(server.isListening());

    const HttpResult result = HttpClient().post(
        postTo(server.url("/moved"), redirect == 307 ? std::make_shared<PatternBody>(100) : nullptr));
    QCOMPARE(result.failure(), failure);
    if (failure.isEmpty()) {
        QCOMPARE(result->status, finalStatus);
        QCOMPARE(result->body, QByteArray());
        QCOMPARE(result->contentType, QByteArray());
    }
}

void HttpClientTest::connectionRefused() {
    // The port refuses connections. The failure must add some reason after the prefix.
    const loopback::RefusedPort refused;
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(refused.port()) + "/cctvs/base";
    const HttpResult result = HttpClient().post(postTo(url));
    QVERIFY2(result.failure().startsWith(failurePrefix), qPrintable(result.failure()));
    QVERIFY(result.failure().size() > failurePrefix.size());
}

void HttpClientTest::bodyThatCannotBeRead_data() {
    QTest::addColumn<qint64>("endResult");

    QTest::newRow("read error") << qint64(-1);
    QTest::newRow("ends before its length") << qint64(0);
}

void HttpClientTest::bodyThatCannotBeRead() {
    QFETCH(qint64, endResult);
    RawResponder server(okAnswer);

    // Declares 100000 bytes but yields only 70000, then returns endResult. Both end results must
    // give the same failure text.
    const auto body = std::make_shared<PatternBody>(100000, 70000, endResult);
    const HttpResult result = HttpClient({1, {}}).post(postTo(server.url(), body));
    QCOMPARE(result.failure(), u"REST request failed: Reading the request body failed"_s);
}

// Where the server stops: before accepting the connection, before answering TLS, after reading the
// request without answering, or without reading the request at all.
enum class Stall { NotAccepted, HandshakeUnanswered, AnswerNeverSent, BodyNeverRead };
Q_DECLARE_METATYPE(Stall)

void HttpClientTest::stalledServer_data() {
    QTest::addColumn<Stall>("stall");
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<bool>("inConnectStep");

    QTest::newRow("connection never accepted") << Stall::NotAccepted << qint64(10) << true;
    QTest::newRow("TLS handshake never answered") << Stall::HandshakeUnanswered << qint64(10) << true;
    QTest::newRow("answer never sent") << Stall::AnswerNeverSent << qint64(1000) << false;
    // 256 MiB, far more than socket buffers hold, so the upload blocks while the server reads
    // nothing.
    QTest::newRow("body never read") << Stall::BodyNeverRead << qint64(256) * 1024 * 1024 << false;
}

void HttpClientTest::stalledServer() {
    QFETCH(Stall, stall);
    QFETCH(qint64, bodySize);
    QFETCH(bool, inConnectStep);

    // The switch fills exactly one of these. Holding it in an optional keeps the chosen server
    // alive to the end of the test.
    std::optional<loopback::UnansweredListener> unanswered;
    std::optional<RawResponder> silent;
    QByteArray url;
    switch (stall) {
    case Stall::NotAccepted:
        url = unanswered.emplace().url();
        break;
    case Stall::HandshakeUnanswered:
        // The same kind of silent responder, reached over https: it sends nothing back, so the
        // handshake cannot finish.
        url = silent.emplace(silence, RawResponder::Mode::IgnoreRequest).url("/", "https");
        break;
    case Stall::AnswerNeverSent:
        url = silent.emplace(silence).url();
        break;
    case Stall::BodyNeverRead:
        url = silent.emplace(silence, RawResponder::Mode::IgnoreRequest).url();
        break;
    }

    // The authority is passed so a stalled handshake cannot fail on trust instead of time.
    const HttpResult result = HttpClient({1, m_certificate.authorityPem()})
                                  .post(postTo(url, std::make_shared<PatternBody>(bodySize)));
    QVERIFY2(result.failure().startsWith(failurePrefix), qPrintable(result.failure()));
    // Only a connect-step stall may start with the connect timeout text. A stall after connecting
    // must fail some other way.
    QVERIFY2(result.failure().startsWith(connectTimedOut) == inConnectStep, qPrintable(result.failure()));
    QVERIFY2(result.failure() != aborted, qPrintable(result.failure()));
}

void HttpClientTest::responseBodyIsCapped() {
    // 16 MiB, well above the 1 MiB that the client must at least keep.
    const QByteArray served = patternBytes(16 * 1024 * 1024);
    LoopbackServer server([&](httplib::Server& routes) {
        routes.Post("/big", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(served.toStdString(), "application/octet-stream");
        });
    });
    QVERIFY(server.isListening());

    const HttpResult result = HttpClient().post(postTo(server.url("/big")));
    QCOMPARE(result.failure(), QString());
    // A capped body is not a failure. The client keeps at least 1 MiB but not all 16 MiB, and what
    // it keeps must be the head of the served bytes.
    QVERIFY(result->body.size() >= 1024 * 1024);
    QVERIFY(result->body.size() < served.size());
    QVERIFY(result->body == served.left(result->body.size()));
}

// Two separate HttpClient objects are used, so the cookie the first one receives must reach the
// second through something they share.
void HttpClientTest::cookiesAreSentBack() {
    LoopbackServer server([](httplib::Server& routes) {
        routes.Post("/login", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "station=packing-7; Path=/");
            response.set_content("welcome", "text/plain");
        });
        routes.Post("/whoami", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.get_header_value("Cookie"), "text/plain");
        });
    });
    QVERIFY(server.isListening());

    QCOMPARE(HttpClient().post(postTo(server.url("/login")))->body, QByteArray("welcome"));
    const HttpResult later = HttpClient().post(postTo(server.url("/whoami")));
    QCOMPARE(later.failure(), QString());
    QVERIFY2(later->body.contains("station=packing-7"), later->body.constData());
}

// An HTTPS server with the certificate given, answering "secure" at /cctvs/base.
struct SecureService : LoopbackServer {
    // The server gets the certificate's address, so certificate must outlive the server. Every
    // caller here declares the certificate first.
    explicit SecureService(const TestCertificate& certificate)
        : LoopbackServer(
              [](httplib::Server& routes) {
                  routes.Post("/cctvs/base", [](const httplib::Request&, httplib::Response& response) {
                      response.set_content("secure", "text/plain");
                  });
              },
              &certificate) {}
};

// Who vouches for the server: only the system, m_certificate's authority through ClientOptions,
// the system store while another extra authority is also named, or the store alone.
enum class Trust { SystemOnly, Authority, StoreBesideAnother, StoreOnly };
Q_DECLARE_METATYPE(Trust)

void HttpClientTest::certificates_data() {
    QTest::addColumn<Trust>("trust");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QString>("failureStart"); // empty: accepted

    // Nothing beyond the system vouches for m_certificate, so the connection is refused.
    QTest::newRow("untrusted") << Trust::SystemOnly << QByteArray("127.0.0.1") << failurePrefix;
    QTest::newRow("trusted through the extra authority")
        << Trust::Authority << QByteArray("127.0.0.1") << QString();
    // The authority is trusted, but the certificate does not name localhost, so the name check
    // fails.
    QTest::newRow("host name does not match") << Trust::Authority << QByteArray("localhost") << failurePrefix;
    // A public chain, or a company's root that re-signs traffic, is in the system's store.
    QTest::newRow("trusted through the system's store")
        << Trust::StoreOnly << QByteArray("127.0.0.1") << QString();
    QTest::newRow("the system's store, another extra authority named")
        << Trust::StoreBesideAnother << QByteArray("127.0.0.1") << QString();
}

void HttpClientTest::certificates() {
    QFETCH(Trust, trust);
    QFETCH(QByteArray, host);
    QFETCH(QString, failureStart);
    // A refusal needs the system's store to refuse first: Schannel asks it before the extra authority.
    if (const char* why = failureStart.isEmpty() ? nullptr : test_system::whyUntrustedCertificatesPass())
        QSKIP(why);
    const bool inStore = trust == Trust::StoreOnly || trust == Trust::StoreBesideAnother;
    // Store rows need a system store the test may write to, and are skipped otherwise.
    if (const char* why = inStore ? test_system::whyNoSystemStore() : nullptr)
        QSKIP(why);
    // The store keeps what it was given: a certificate of its own for what it trusts.
    const TestCertificate stored;
    const TestCertificate& certificate = inStore ? stored : m_certificate;
    QVERIFY(certificate.isValid());
    // The stored certificate's authority goes into the system store before the server starts.
    if (inStore)
        QVERIFY(test_system::trustInSystemStore(certificate.authorityPem()));
    const SecureService server(certificate);
    QVERIFY(server.isListening());

    http::ClientOptions options;
    if (trust == Trust::Authority)
        options.extraAuthorities = m_certificate.authorityPem();
    else if (trust == Trust::StoreBesideAnother)
        options.extraAuthorities = m_certificate.authorityPem();
    // The host changes while the port stays the same, so only the name check differs between rows.
    const QByteArray url = "https://" + host + ':' + QByteArray::number(server.port()) + "/cctvs/base";
    const HttpResult result = HttpClient(options).post(postTo(url));
    if (failureStart.isEmpty()) {
        QCOMPARE(result.failure(), QString());
        QCOMPARE(result->body, QByteArray("secure"));
    } else {
        QVERIFY2(result.failure().startsWith(failureStart), qPrintable(result.failure()));
    }
}

// A server reached by its IP address, whose certificate holds the address as an IP entry alone.
// OpenSSL takes it; libcurl's own check under Schannel, after the store refused the certificate,
// does not, and the failure says what the certificate lacks.
void HttpClientTest::certificateNamingItsAddressAsIpOnly() {
    if (const char* why = test_system::whyUntrustedCertificatesPass())
        QSKIP(why);
    const TestCertificate certificate("IP:127.0.0.1");
    QVERIFY(certificate.isValid());
    const SecureService server(certificate);
    QVERIFY(server.isListening());
    http::ClientOptions options;
    options.extraAuthorities = certificate.authorityPem();
    const HttpResult result = HttpClient(options).post(
        postTo("https://127.0.0.1:" + QByteArray::number(server.port()) + "/cctvs/base"));
#ifdef Q_OS_WIN
    // On Windows the failure must name the DNS entry for the address that the certificate lacks.
    QVERIFY2(result.failure().contains(u"DNS:127.0.0.1 항목"_s), qPrintable(result.failure()));
#else
    QCOMPARE(result.failure(), QString());
#endif
}

void HttpClientTest::progressIsReported() {
    RawResponder server(okAnswer);
    const qint64 size = 4 * 1024 * 1024;
    const auto body = std::make_shared<PatternBody>(size);
    // Pieces of at most 512 KiB, so eight or more: the upload outlasts several report intervals.
    body->setDelayPerRead(50);

    QList<QPair<qint64, qint64>> reports;
    bool elsewhere = false;
    // The callback must run on the calling thread. elsewhere remembers any call that came from
    // another thread.
    const HttpResult result = HttpClient().post(postTo(server.url(), body), [&](qint64 sent, qint64 total) {
        elsewhere = elsewhere || QThread::currentThread() != thread();
        reports.append({sent, total});
    });
    QCOMPARE(result.failure(), QString());
    QVERIFY(!elsewhere);
    QVERIFY(reports.size() >= 2);
    // The last report is the whole body, and every report's total is the declared size.
    QCOMPARE(reports.last(), (QPair<qint64, qint64>(size, size)));
    bool partial = false;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        QCOMPARE(reports[i].second, size);
        // The sent counts never go down from one report to the next.
        QVERIFY(i == 0 || reports[i].first >= reports[i - 1].first);
        partial = partial || (reports[i].first > 0 && reports[i].first < size);
    }
    // At least one report falls strictly between 0 and size.
    QVERIFY(partial);
}

void HttpClientTest::abortFromAnotherThread() {
    // The server never reads, so without the abort only the 30-second step limit would end this.
    // The abort comes as the engine's closing does: from another thread, once the body is going out.
    RawResponder server(silence, RawResponder::Mode::IgnoreRequest);
    // closer is declared after client, so closer's destructor joins the aborting thread before
    // client is destroyed.
    HttpClient client;
    std::jthread closer;
    const HttpResult result =
        client.post(postTo(server.url(), std::make_shared<PatternBody>(qint64(1024) * 1024 * 1024)),
                    [&](qint64 sent, qint64) {
                        // Starts the closer only once, on the first report with bytes sent.
                        // joinable() stays true after that, so later reports start nothing.
                        if (sent > 0 && !closer.joinable())
                            closer = std::jthread([&client] { client.abort(); });
                    });
    QCOMPARE(result.failure(), aborted);
}

void HttpClientTest::abortStaysInForce() {
    // An abort that comes while no request runs, such as during the wait between two uploads,
    // still ends the next request before it reaches the server.
    RawResponder first(okAnswer);
    RawResponder later(okAnswer);
    HttpClient client;
    // The first request succeeds, which shows the abort below is what ends the later ones.
    QCOMPARE(client.post(postTo(first.url())).failure(), QString());
    client.abort();
    QCOMPARE(client.post(postTo(later.url())).failure(), aborted);
    // A second request fails too, so one abort keeps ending requests rather than being used up by
    // the first.
    QCOMPARE(client.post(postTo(later.url())).failure(), aborted);
    // An empty lastRequest shows that neither request reached the server.
    QCOMPARE(later.lastRequest(), QByteArray());
}

// Sets environment variables for one test (an empty value unsets one) and puts back what was
// there before.
class EnvironmentOverride {
public:
    // Only the first earlier value of each name is saved, so setting a name twice still restores
    // what was there before the test.
    void set(const char* name, const QByteArray& value) {
        if (!m_saved.contains(name))
            m_saved.insert(name,
                           qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        // An empty value unsets the variable, so no variable can be set to the empty string
        // through this.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Puts back each saved value, or unsets the names that were unset before.
    ~EnvironmentOverride() {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    // nullopt records that a variable was unset before the test.
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};

void HttpClientTest::proxyVariables_data() {
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("reached");

    QTest::newRow("loopback exempt") << QByteArray("127.0.0.1") << true;
    QTest::newRow("nothing exempt") << QByteArray() << false;
}

void HttpClientTest::proxyVariables() {
    // On Linux libcurl takes its proxy from the environment; the proxy named here is down, so only
    // a request that no_proxy exempts gets through. Windows programs take the user's settings
    // instead, which name no proxy here.
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, reached);
    RawResponder server(okAnswer);
    EnvironmentOverride environment;
    // Clears the other spellings, so only http_proxy and no_proxy below decide how the request
    // goes.
    for (const char* name : {"HTTP_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY"})
        environment.set(name, QByteArray());
    // The proxy port refuses connections, so any request sent through the proxy fails.
    const loopback::RefusedPort deadProxy;
    environment.set("http_proxy", "http://127.0.0.1:" + QByteArray::number(deadProxy.port()));
    environment.set("no_proxy", noProxy);

    const HttpResult result = HttpClient().post(postTo(server.url("/cctvs/base")));
    // When whyNoUserProxySettings() gives no reason, the platform uses user settings rather than
    // these variables, so even the row with nothing exempt must get through.
    if (reached || !test_system::whyNoUserProxySettings()) {
        QCOMPARE(result.failure(), QString());
        QVERIFY(server.lastRequest().startsWith("POST /cctvs/base HTTP/1.1\r\n"));
    } else {
        QVERIFY2(result.failure().startsWith(failurePrefix), qPrintable(result.failure()));
        QCOMPARE(server.lastRequest(), QByteArray());
    }
}

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(HttpClientTest)

#include "http_client_test.moc"
