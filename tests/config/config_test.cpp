// Start-up configuration against a real address service on loopback (HTTPS with a certificate
// made for the test run) and real settings files.
#include "engine_fixture.h"
#include "loopback_server.h"
#include "test_certificate.h"
#include "test_system.h"

#include "engine/engine.h"
#include "raw_responder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <mutex>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;
using namespace Qt::Literals::StringLiterals;

namespace {

// The reply the address service gives to the next POST; each test assigns it before fetching, and
// the handler reads it under m_mutex on the server's thread. By default it is 200 with a JSON
// content type and an empty body.
struct Answer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};

// What the address service saw of the last request.
struct SeenRequest {
    // Copied out of the httplib request inside the handler, so the test can check them after the
    // server thread has answered.
    std::string method, path, body;
    httplib::Headers headers;
};

// A minimal answer with both keys, used by every landing route of the redirect tests, so a
// redirect that is followed always ends with baseUrl "b".
const QByteArray addressesJson = "{\"CCTV_BaseURL_New\":\"b\",\"CCTV_List_Upload_New\":\"l\"}";

// Where the address service's redirect sends the request.
enum class Landing { SameOrigin, OtherPort, OtherHostName, PlainHttp };

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The headers of the address request, with the key given ("-": absent).
HeaderList addressHeaders(const QByteArray& key) {
    // The key is the only value that changes. "-" is the same marker the landing routes record for
    // a missing header, so addressHeaders("-") stands for a request sent without auth_key. The
    // order of the list matters because arrivals are compared as whole lists.
    return {{"auth_key", key},
            {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
            {"Accept-Charset", "UTF-8, *;q=0.8"},
            {"Content-Type", "application/x-www-form-urlencoded"}};
}

// One request as a server of the redirect tests saw it: which server, the method, then one line
// per header of the address request.
QByteArrayList arrival(const QByteArray& server, const QByteArray& method, const HeaderList& headers) {
    // For example, arrival("origin", "GET", addressHeaders("test-key")) gives "origin GET", then
    // "auth_key: test-key", then the Accept, Accept-Charset and Content-Type lines, in that order.
    QByteArrayList lines{server + ' ' + method};
    for (const auto& [name, value] : headers)
        lines.append(name + ": " + value);
    return lines;
}

} // namespace

// Needed so that Landing can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Landing)

Q_DECLARE_METATYPE(http::ProxySetting)

class ConfigTest : public QObject {
    Q_OBJECT

private:
    // Also for "localhost", so that a redirect can name the same server by another host name (the
    // address as a DNS name too: see test_certificate.h).
    TestCertificate m_certificate{"IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost"};
    // Shared between the test thread, which sets it, and the handler, which reads it while holding
    // m_mutex.
    Answer m_answer;
    // Overwritten on every request to /cctvs/base, so only the last request can be checked.
    SeenRequest m_seen;
    std::mutex m_mutex;

    // Starts an HTTPS loopback server signed by m_certificate, with a single POST route that
    // records the request into m_seen and answers with m_answer. The server lives only as long as
    // the returned pointer.
    std::unique_ptr<LoopbackServer> startAddressService() {
        return std::make_unique<LoopbackServer>(
            [this](httplib::Server& server) {
                server.Post(
                    "/cctvs/base", [this](const httplib::Request& request, httplib::Response& response) {
                        std::lock_guard lock(m_mutex);
                        m_seen = {request.method, request.path, request.body, request.headers};
                        response.status = m_answer.status;
                        response.set_content(m_answer.body.toStdString(), m_answer.contentType.toStdString());
                    });
            },
            &m_certificate);
    }

    // The engine's origin becomes the server's base URL; url("") is assumed to give that base with
    // no path. The test authority is added so that TLS verification accepts the loopback
    // certificate. The settings from TestHome are kept, so the auth key is still the one
    // home.config() gives.
    EngineConfig configFor(const TestHome& home, const LoopbackServer& server) const {
        EngineConfig config = home.config();
        config.addressService.origin = QString::fromUtf8(server.url(""));
        config.extraAuthorities = m_certificate.authorityPem();
        return config;
    }

private slots:
    void fetchSendsTheRequestAndTakesTheAddresses() {
        const auto server = startAddressService();
        m_answer = {
            200, "application/json; charset=utf-8",
            "{\"CCTV_BaseURL_New\":\"  http://storage:8080/ \",\"CCTV_List_Upload_New\":\"\\tlist\"}"};
        TestHome home;
        Engine engine(configFor(home, *server));
        const QString current = QDir::currentPath();
        QVERIFY(engine.fetchUploadAddresses());

        QCOMPARE(m_seen.method, std::string("POST"));
        QCOMPARE(m_seen.path, std::string("/cctvs/base"));
        QCOMPARE(m_seen.body, std::string());
        // Returns an empty QByteArray when the header is absent, so a missing header and an empty
        // one compare the same way.
        const auto header = [this](const char* name) {
            const auto found = m_seen.headers.find(name);
            return found == m_seen.headers.end() ? QByteArray() : QByteArray::fromStdString(found->second);
        };
        QCOMPARE(header("auth_key"), QByteArray("test-key"));
        QCOMPARE(header("Accept"), QByteArray("application/json, text/plain; q=0.9, text/html;q=0.8,"));
        QCOMPARE(header("Accept-Charset"), QByteArray("UTF-8, *;q=0.8"));
        QCOMPARE(header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

        QCOMPARE(engine.addresses().baseUrl, QStringLiteral("http://storage:8080/"));
        QCOMPARE(engine.addresses().listUploadUrl, QStringLiteral("list"));
        // The process's current folder is left alone: the program's folder is known from the start.
        QCOMPARE(QDir::currentPath(), current);
        QVERIFY(home.logMessages().isEmpty());
    }

    // The rows show how the answer is read. A null becomes an empty string, and numbers and
    // booleans keep their written text. The first of two equal members wins. A declared ISO-8859-1
    // charset turns byte E9 into é. Key names are matched with letter case. A failed fetch can
    // still leave the base address set when only the list address fails, as in the "array member",
    // "deeply nested member" and "list address missing" rows.
    void fetchAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<QString>("logged"); // after "데이터 설정 실패 : "; empty: nothing logged
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("listUpload");

        const QByteArray json = "application/json";
        QTest::newRow("null base address")
            << 200 << json << QByteArray("{\"CCTV_BaseURL_New\":null,\"CCTV_List_Upload_New\":\"l\"}") << true
            << QString() << QString() << "l";
        QTest::newRow("numbers and booleans as written")
            << 200 << json << QByteArray("{\"CCTV_BaseURL_New\":1.50e1,\"CCTV_List_Upload_New\":true}")
            << true << QString() << "1.50e1"
            << "true";
        QTest::newRow("first of two members")
            << 200 << json
            << QByteArray(
                   "{\"CCTV_BaseURL_New\":\"a\",\"CCTV_BaseURL_New\":\"b\",\"CCTV_List_Upload_New\":\"l\"}")
            << true << QString() << "a"
            << "l";
        QTest::newRow("declared character set")
            << 200 << QByteArray("application/json; charset=ISO-8859-1")
            << QByteArray("{\"CCTV_BaseURL_New\":\"caf\xE9\",\"CCTV_List_Upload_New\":\"l\"}") << true
            << QString() << QString::fromUtf8("caf\u00e9") << "l";
        // The 404 and 201 rows fail without writing to the log. 503 logs its status line, so only
        // some non-200 statuses are reported.
        QTest::newRow("404") << 404 << json << QByteArray("{}") << false << QString() << QString()
                             << QString();
        QTest::newRow("201") << 201 << json << QByteArray("{}") << false << QString() << QString()
                             << QString();
        QTest::newRow("503") << 503 << json << QByteArray() << false << "HTTP/1.1 503 Service Unavailable"
                             << QString() << QString();
        QTest::newRow("empty body") << 200 << json << QByteArray() << false << "Invalid JSON answer"
                                    << QString() << QString();
        // With a content type that is not JSON and no charset, even a well-formed JSON body is
        // refused as invalid JSON.
        QTest::newRow("image without character set")
            << 200 << QByteArray("image/png")
            << QByteArray("{\"CCTV_BaseURL_New\":\"a\",\"CCTV_List_Upload_New\":\"l\"}") << false
            << "Invalid JSON answer" << QString() << QString();
        QTest::newRow("array") << 200 << json << QByteArray("[1,2]") << false << "Invalid class typecast"
                               << QString() << QString();
        QTest::newRow("object member")
            << 200 << json << QByteArray("{\"CCTV_BaseURL_New\":{\"a\":1},\"CCTV_List_Upload_New\":\"l\"}")
            << false << "Conversion from object to string is not supported" << QString() << QString();
        QTest::newRow("array member")
            << 200 << json << QByteArray("{\"CCTV_BaseURL_New\":\"b\",\"CCTV_List_Upload_New\":[]}") << false
            << "Conversion from array to string is not supported"
            << "b" << QString();
        // 500000 nested brackets must end in the same conversion error as a short array, not in a
        // parse failure or a crash. The base address "b" read before it is kept.
        QTest::newRow("deeply nested member")
            << 200 << json
            << "{\"CCTV_BaseURL_New\":\"b\",\"CCTV_List_Upload_New\":" + QByteArray(500000, '[') +
                   QByteArray(500000, ']') + '}'
            << false << "Conversion from array to string is not supported"
            << "b" << QString();
        // The base " b " is still trimmed to "b" and kept, even though the fetch as a whole fails.
        QTest::newRow("list address missing") << 200 << json << QByteArray("{\"CCTV_BaseURL_New\":\" b \"}")
                                              << false << "Value 'CCTV_List_Upload_New' not found"
                                              << "b" << QString();
        QTest::newRow("names match with letter case")
            << 200 << json << QByteArray("{\"cctv_baseurl_new\":\"b\",\"CCTV_List_Upload_New\":\"l\"}")
            << false << "Value 'CCTV_BaseURL_New' not found" << QString() << QString();
    }

    void fetchAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, fetched);
        QFETCH(QString, logged);
        QFETCH(QString, baseUrl);
        QFETCH(QString, listUpload);

        const auto server = startAddressService();
        m_answer = {status, contentType, body};
        TestHome home;
        Engine engine(configFor(home, *server));
        // Each row starts a fresh server and home, so no answer or log carries over from an
        // earlier row.
        QCOMPARE(engine.fetchUploadAddresses(), fetched);
        QCOMPARE(engine.addresses().baseUrl, baseUrl);
        QCOMPARE(engine.addresses().listUploadUrl, listUpload);

        const QStringList messages = home.logMessages();
        if (logged.isEmpty()) {
            QCOMPARE(messages, QStringList());
        } else {
            // Exactly one log entry is expected, and the row's text follows the fixed prefix.
            // QVERIFY2 prints the actual entry when the check fails.
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.first().startsWith(QStringLiteral("데이터 설정 실패 : ") + logged),
                     qPrintable(messages.first()));
        }
    }

    // No server is started and home.config() is used unchanged, so the request cannot be answered.
    // The test expects a failed fetch and one "REST request failed" entry.
    void unreachableServiceIsLoggedBesideTheProgram() {
        TestHome home;
        Engine engine(home.config());
        QVERIFY(!engine.fetchUploadAddresses());
        const QStringList messages = home.logMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(QStringLiteral("데이터 설정 실패 : REST request failed: ")),
                 qPrintable(messages.first()));
        // The entry carries the local date and time in front.
        const QString line = QString::fromUtf8(home.readFile("log/cctv_upload.log")).remove(QChar(0xFEFF));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d : "))
                    .match(line)
                    .hasMatch());
        // Operators share the log folder through a group: each may add to a log another started.
        QVERIFY(QFile::permissions(home.filePath("log/cctv_upload.log")) & QFileDevice::WriteGroup);
    }

    // whyUntrustedCertificatesPass returns a reason when this system would accept the certificate
    // anyway, and null otherwise. Only when it is null can the refusal be observed.
    void untrustedCertificateIsRefused() {
        if (const char* why = test_system::whyUntrustedCertificatesPass())
            QSKIP(why);
        const auto server = startAddressService();
        m_answer = {200, "application/json", "{\"CCTV_BaseURL_New\":\"b\",\"CCTV_List_Upload_New\":\"l\"}"};
        TestHome home;
        EngineConfig config = configFor(home, *server);
        // Without the test authority the loopback certificate cannot be verified. The fetch must
        // fail before any address is taken, so baseUrl stays empty.
        config.extraAuthorities.clear();
        Engine engine(config);
        QVERIFY(!engine.fetchUploadAddresses());
        QVERIFY(engine.addresses().baseUrl.isEmpty());
        QVERIFY(home.logMessages().value(0).startsWith(
            QStringLiteral("데이터 설정 실패 : REST request failed: ")));
    }

    void addressRedirects_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<Landing>("landing");
        QTest::addColumn<QByteArray>("arrivedAt"); // empty: the redirect is not followed
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("key");

        QTest::newRow("same origin, 302") << 302 << Landing::SameOrigin << QByteArray("origin")
                                          << QByteArray("GET") << QByteArray("test-key");
        QTest::newRow("same origin, 307") << 307 << Landing::SameOrigin << QByteArray("origin")
                                          << QByteArray("POST") << QByteArray("test-key");
        QTest::newRow("other port, 302")
            << 302 << Landing::OtherPort << QByteArray("other") << QByteArray("GET") << QByteArray("-");
        QTest::newRow("other port, 307")
            << 307 << Landing::OtherPort << QByteArray("other") << QByteArray("POST") << QByteArray("-");
        QTest::newRow("other host name, same port")
            << 302 << Landing::OtherHostName << QByteArray("origin") << QByteArray("GET") << QByteArray("-");
        QTest::newRow("https to http")
            << 302 << Landing::PlainHttp << QByteArray() << QByteArray() << QByteArray();
    }

    void addressRedirects() {
        QFETCH(int, status);
        QFETCH(Landing, landing);
        QFETCH(QByteArray, arrivedAt);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, key);

        // Every landing server appends here from its own thread, so arrivalsMutex guards each
        // append. Both are declared before the servers, so the servers are destroyed first and
        // stop before these locals go away.
        QList<QByteArrayList> arrivals;
        std::mutex arrivalsMutex;
        // Returns a route installer tagged with the server's name. The name is captured by value
        // so that each server keeps its own label after landingRoutes returns; everything else is
        // captured by reference to this test's locals.
        const auto landingRoutes = [&](const QByteArray& name) {
            return [&, name](httplib::Server& server) {
                const auto land = [&, name](const httplib::Request& request, httplib::Response& response) {
                    HeaderList seen;
                    // addressHeaders is used here only for its header names; the empty key is
                    // never compared.
                    for (const auto& [header, value] : addressHeaders({})) {
                        const auto found = request.headers.find(header.toStdString());
                        seen.append({header, found == request.headers.end()
                                                 ? QByteArray("-")
                                                 : QByteArray::fromStdString(found->second)});
                    }
                    const std::lock_guard lock(arrivalsMutex);
                    arrivals.append(arrival(name, QByteArray::fromStdString(request.method), seen));
                    // Answering with addressesJson lets the test check, through baseUrl, that the
                    // engine read the redirected answer.
                    response.set_content(addressesJson.toStdString(), "application/json");
                };
                server.Get("/landing", land);
                server.Post("/landing", land);
            };
        };
        LoopbackServer other(landingRoutes("other"), &m_certificate);
        // Started without a certificate, so this server speaks plain HTTP and its url() gives an
        // http address.
        LoopbackServer plain(landingRoutes("plain"));
        QByteArray location;
        LoopbackServer origin(
            [&](httplib::Server& server) {
                landingRoutes("origin")(server);
                // The origin both redirects /cctvs/base to location with the row's status and
                // hosts /landing itself, for the same-origin and other-host-name rows. location is
                // read by reference when the request arrives, so it can be filled in after the
                // server has started.
                server.Post("/cctvs/base", [&](const httplib::Request&, httplib::Response& response) {
                    response.set_redirect(location.toStdString(), status);
                });
            },
            &m_certificate);
        // location is chosen only once all three servers are listening, because it needs their
        // URLs and ports.
        QVERIFY(origin.isListening() && other.isListening() && plain.isListening());
        switch (landing) {
        case Landing::SameOrigin:
            // A relative location, which is resolved against the origin.
            location = "/landing";
            break;
        case Landing::OtherPort:
            location = other.url("/landing");
            break;
        case Landing::OtherHostName:
            // "localhost" is among the certificate's names, so TLS still succeeds. Only the host
            // name differs from the origin's 127.0.0.1.
            location = "https://localhost:" + QByteArray::number(origin.port()) + "/landing";
            break;
        case Landing::PlainHttp:
            location = plain.url("/landing");
            break;
        }

        TestHome home;
        Engine engine(configFor(home, origin));
        // The fetch succeeds exactly when the row expects some server to have been reached.
        QCOMPARE(engine.fetchUploadAddresses(), !arrivedAt.isEmpty());
        if (arrivedAt.isEmpty()) {
            // When the redirect is refused, no landing server sees a request, and the single log
            // entry ends with the refused location.
            QCOMPARE(arrivals, QList<QByteArrayList>());
            QCOMPARE(home.logMessages(),
                     QStringList(QStringLiteral("데이터 설정 실패 : REST request failed: Refused to follow a "
                                                "redirect from https to http: ") +
                                 QString::fromUtf8(location)));
        } else {
            QCOMPARE(arrivals.size(), 1);
            // Exactly one arrival means the redirect was followed once, with no repeat or retry.
            QCOMPARE(arrivals.first(), arrival(arrivedAt, method, addressHeaders(key)));
            QCOMPARE(engine.addresses().baseUrl, QStringLiteral("b"));
            QVERIFY(home.logMessages().isEmpty());
        }
    }

    // Defaults appear as retention 40 and cap 0. Section and key names match without letter case,
    // and quotes and blanks are removed ("/r x"). del_day takes hexadecimal (0x1E gives 30), but
    // max_kbps does not: "0x10" is rejected and logged. Leading zeros are accepted ("0256" gives
    // 256). Keys under another section are ignored, which leaves the save path empty.
    void settings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("savePath");
        QTest::addColumn<int>("retention");
        QTest::addColumn<qint64>("maxKbps");
        QTest::addColumn<QString>("logged"); // empty: nothing logged

        QTest::newRow("both keys") << QByteArray("[CCTV]\r\nsave_dir=D:/rec\r\ndel_day=7\r\n") << "D:/rec"
                                   << 7 << qint64(0) << QString();
        QTest::newRow("no del_day") << QByteArray("[CCTV]\nsave_dir=/r\n") << "/r" << 40 << qint64(0)
                                    << QString();
        QTest::newRow("hexadecimal") << QByteArray("[cctv]\nSAVE_DIR = \"/r x\" \ndel_day=0x1E\n") << "/r x"
                                     << 30 << qint64(0) << QString();
        QTest::newRow("not a number")
            << QByteArray("[CCTV]\nsave_dir=/r\ndel_day=ten\n") << "/r" << 40 << qint64(0) << QString();
        QTest::newRow("other section") << QByteArray("[OTHER]\nsave_dir=/r\ndel_day=3\nmax_kbps=9\n")
                                       << QString() << 40 << qint64(0) << QString();
        QTest::newRow("bandwidth cap") << QByteArray("[CCTV]\nsave_dir=/r\nMAX_KBPS = 0256 \n") << "/r" << 40
                                       << qint64(256) << QString();
        QTest::newRow("no cap: 0") << QByteArray("[CCTV]\nmax_kbps=0\n") << QString() << 40 << qint64(0)
                                   << QString();
        QTest::newRow("no cap: empty")
            << QByteArray("[CCTV]\nmax_kbps=\n") << QString() << 40 << qint64(0) << QString();
        const QString ignored = QStringLiteral("전송 속도 제한 무시 : max_kbps=");
        // Each rejected value gets its own row, named after the value. Each expects no cap and one
        // log entry that names the value as written.
        for (const char* value : {"fast", "-5", "+5", "1.5", "0x10", "1 000", "99999999999999999999"}) {
            QTest::addRow("no cap, logged: %s", value)
                << "[CCTV]\nmax_kbps=" + QByteArray(value) + '\n'
                << QString() << 40 << qint64(0) << ignored + QString::fromLatin1(value);
        }
    }

    // Folders the settings name relative lie in the program's folder, wherever the program was
    // started from.
    void relativePathsLieInTheProgramFolder() {
        // Both folders are created before loading. Canonical paths are compared so that links or
        // other spellings of the home folder do not matter. QTRY_VERIFY keeps polling while it
        // processes events, so the metrics file may appear after loadSettings has returned.
        TestHome home;
        home.writeSettings("[CCTV]\nsave_dir=recordings\nmetrics_file=figures/cctv_upload.prom\n");
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("recordings")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("figures")));
        Engine engine(home.config());
        engine.loadSettings();
        QCOMPARE(QFileInfo(engine.workSettings().recordingsRoot).canonicalFilePath(),
                 QFileInfo(home.filePath(QStringLiteral("recordings"))).canonicalFilePath());
        QTRY_VERIFY(QFile::exists(home.filePath(QStringLiteral("figures/cctv_upload.prom"))));
    }

    void settings() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, savePath);
        QFETCH(int, retention);
        QFETCH(qint64, maxKbps);
        QFETCH(QString, logged);

        TestHome home;
        home.writeSettings(ini);
        Engine engine(home.config());
        // The spy checks that one load announces the work settings exactly once, even when every
        // value is a default.
        QSignalSpy shown(&engine, &Engine::workSettingsChanged);
        engine.loadSettings();
        // A folder the system calls relative lies in the program's folder.
        QCOMPARE(QDir::fromNativeSeparators(engine.workSettings().recordingsRoot),
                 savePath.isEmpty() || QDir::isAbsolutePath(savePath) ? savePath
                                                                      : home.path() + u'/' + savePath);
        QCOMPARE(engine.workSettings().retentionDays, retention);
        QCOMPARE(engine.workSettings().maxKbps, maxKbps);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(home.logMessages(), logged.isEmpty() ? QStringList() : QStringList(logged));
    }

    // The free-space floor: the default when absent (or not a whole number, which is logged), 0 for
    // none.
    void freeSpaceFloor_data() {
        // The default floor is 10240 when the key is absent, empty or not a whole number; 0 turns
        // the floor off. Key names and surrounding blanks are handled as for the other keys
        // ("MIN_FREE_MB = 2048 " gives 2048).
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("floorMb");
        QTest::addColumn<QString>("logged"); // empty: nothing logged
        QTest::newRow("absent") << QByteArray() << qint64(10240) << QString();
        QTest::newRow("empty") << QByteArray("min_free_mb=\n") << qint64(10240) << QString();
        QTest::newRow("set") << QByteArray("MIN_FREE_MB = 2048 \n") << qint64(2048) << QString();
        QTest::newRow("off") << QByteArray("min_free_mb=0\n") << qint64(0) << QString();
        for (const char* value : {"10G", "-1", "1.5", "99999999999999999999"})
            QTest::addRow("default, logged: %s", value)
                << "min_free_mb=" + QByteArray(value) + '\n'
                << qint64(10240)
                << QStringLiteral("여유 공간 하한 무시(기본값 사용) : min_free_mb=") +
                       QString::fromLatin1(value);
    }
    void freeSpaceFloor() {
        QFETCH(QByteArray, value);
        QFETCH(qint64, floorMb);
        QFETCH(QString, logged);
        TestHome home;
        // The row's line follows a [CCTV] section that already sets save_dir, so only the floor
        // changes from row to row.
        home.writeSettings("[CCTV]\nsave_dir=/r\n" + value);
        Engine engine(home.config());
        engine.loadSettings();
        QCOMPARE(engine.workSettings().minFreeMb, floorMb);
        QCOMPARE(home.logMessages(), logged.isEmpty() ? QStringList() : QStringList(logged));
    }

    // "proxy" names a proxy or "none"; Basic sign-in needs both of its keys.
    void proxySetting_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<http::ProxySetting>("expected");
        using Mode = http::ProxySetting::Mode;
        QTest::newRow("absent: the station's") << QByteArray("[CCTV]\nsave_dir=/r\n") << http::ProxySetting{};
        QTest::newRow("empty: the station's") << QByteArray("[CCTV]\nproxy=\n") << http::ProxySetting{};
        QTest::newRow("none") << QByteArray("[CCTV]\nPROXY = None\n")
                              << http::ProxySetting{Mode::Direct, "None"};
        QTest::newRow("named") << QByteArray("[CCTV]\nproxy=http://proxy.corp:8080\n")
                               << http::ProxySetting{Mode::Named, "http://proxy.corp:8080"};
        QTest::newRow("with Basic sign-in")
            << QByteArray("[CCTV]\nproxy=proxy:3128\nproxy_user=station\nproxy_password=\"p w\"\n")
            << http::ProxySetting{Mode::Named, "proxy:3128", "station", "p w"};
        QTest::newRow("a name without a password")
            << QByteArray("[CCTV]\nproxy=proxy:3128\nproxy_user=station\n")
            << http::ProxySetting{Mode::Named, "proxy:3128"};
    }
    void proxySetting() {
        QFETCH(QByteArray, ini);
        QFETCH(http::ProxySetting, expected);
        TestHome home;
        home.writeSettings(ini);
        // Calls readSettings directly, without an Engine. The result must succeed and also hold
        // settings, and its proxy member is compared as a whole.
        const auto read = config::readSettings(common::HomePaths(home.path()));
        QVERIFY(read && read.value());
        QCOMPARE(read.value()->proxy, expected);
    }

    // The settings file's proxy carries the first request already, the address service's; one that
    // cannot be reached is named in the operation log and in the status.
    void proxyThatFailsIsNamed() {
        TestHome home;
        const loopback::RefusedPort deadProxy;
        const QString proxy = u"127.0.0.1:"_s + QString::number(deadProxy.port());
        home.writeSettings("[CCTV]\nsave_dir=rec\nproxy=" + proxy.toUtf8() + '\n');
        Engine engine(home.config());
        engine.startUp();
        const QString named = u"프록시 http://"_s + proxy + u" (설정 파일의 proxy)"_s;
        const QString unreachable = named + u"에 연결할 수 없음"_s;
        QVERIFY2(engine.status().startFailure.contains(unreachable),
                 qPrintable(engine.status().startFailure));
        const QStringList log = home.logMessages();
        QVERIFY2(log.contains(u"연결 경로 : "_s + named), qPrintable(log.join(u'\n')));
        QVERIFY2(std::any_of(log.begin(), log.end(),
                             [&](const QString& line) {
                                 return line.startsWith(u"데이터 설정 실패 : "_s) &&
                                        line.contains(unreachable);
                             }),
                 qPrintable(log.join(u'\n')));
    }

    // With no settings file, retentionDays stays 0, not the 40 a loaded file would default to. No
    // signal is emitted and nothing is logged.
    void missingSettingsFileChangesNothing() {
        TestHome home;
        Engine engine(home.config());
        QSignalSpy shown(&engine, &Engine::workSettingsChanged);
        engine.loadSettings();
        QCOMPARE(engine.workSettings().retentionDays, 0);
        QCOMPARE(shown.count(), 0);
        QVERIFY(home.logMessages().isEmpty());
    }
};

// Runs the tests without a GUI application. The .moc include is needed because Q_OBJECT is
// declared in a .cpp file.
QTEST_GUILESS_MAIN(ConfigTest)
#include "config_test.moc"
