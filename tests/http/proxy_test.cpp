/*
 * Tests the HTTP client's proxy choice in three ways: the bypass-list matcher alone, the route
 * picked from the station's settings with a fake automatic configuration, and real posts over
 * loopback through a small recording proxy. CountingServer is the upload target and can also serve
 * a configuration script. TinyProxy records the request lines it carries, so a test tells a
 * proxied request from a direct one by a CONNECT or an absolute-form POST line. Rows that set
 * system settings rely on cleanup to clear the proxy environment variables and, where they can be
 * written, the user proxy settings, so no row inherits another's proxy.
 */
#include "http/http_client.h"
#include "http/proxy_choice.h"
#include "loopback_server.h"
#include "raw_responder.h"
#include "test_certificate.h"
#include "test_system.h"
#include "tiny_proxy.h"

#include <QTest>

#include <curl/curl.h>

#include <atomic>

using namespace Qt::Literals::StringLiterals;
using http::ProxySetting;

namespace {

// Stands for an automatic configuration that fails.
const QString kFails = u"!fails"_s;

// A server on loopback that answers every POST with 200 and counts them.
class CountingServer {
public:
    // Registers two handlers: a POST to the upload path is counted and answered with ok, and a GET
    // of /proxy.pac serves the current script. With a certificate the server speaks HTTPS; without
    // one it speaks plain HTTP.
    explicit CountingServer(const TestCertificate* certificate = nullptr)
        : m_server(
              [this](httplib::Server& server) {
                  server.Post("/cctvs/base", [this](const httplib::Request&, httplib::Response& response) {
                      ++m_posts;
                      response.set_content("ok", "text/plain");
                  });
                  server.Get("/proxy.pac", [this](const httplib::Request&, httplib::Response& response) {
                      // An empty script means none is set, so the GET answers 404; the refusals
                      // test relies on this to make the script fail.
                      if (m_script.isEmpty())
                          response.status = 404;
                      else
                          response.set_content(m_script.toStdString(), "application/x-ns-proxy-autoconfig");
                  });
              },
              certificate) {}

    // The default path is the counted POST route, so url() with no argument is the upload target.
    QByteArray url(const QByteArray& path = "/cctvs/base") const { return m_server.url(path); }
    int posts() const { return m_posts; }
    // The automatic configuration script served at /proxy.pac; none: 404.
    void serveScript(const QByteArray& script) { m_script = script; }

private:
    std::atomic<int> m_posts{0};
    QByteArray m_script;
    // Declared after the counter and the script, so both exist before the server's handlers can
    // reach them and are destroyed only after the server.
    LoopbackServer m_server;
};

// Builds a request that names only the target URL and leaves every other field at its default.
http::Request postTo(const QByteArray& url) {
    http::Request request;
    request.url = url;
    return request;
}

} // namespace

class ProxyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void bypassList_data();
    void bypassList();
    void systemSettings_data();
    void systemSettings();
    void throughProxy_data();
    void throughProxy();
    void refusals_data();
    void refusals();
    void userSignInIsBuiltIn();

private:
    // The station's own settings name the proxy: Windows' Internet Options, or else the environment.
    void setSystemProxy(const QByteArray& proxy, const QString& bypass, const QString& scriptUrl = {});
};

void ProxyTest::initTestCase() {
    // The machine's own proxy would stand between the tests and their loopback servers.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

// Runs after each row: the environment variables are cleared again, and where user proxy settings
// can be written they are reset with nullopt.
void ProxyTest::cleanup() {
    initTestCase();
    if (!test_system::whyNoUserProxySettings())
        QVERIFY(test_system::setUserProxySettings(std::nullopt));
}

void ProxyTest::setSystemProxy(const QByteArray& proxy, const QString& bypass, const QString& scriptUrl) {
    if (test_system::whyNoUserProxySettings()) {
        qputenv("http_proxy", proxy.isEmpty() ? QByteArray() : "http://" + proxy);
        qputenv("https_proxy", proxy.isEmpty() ? QByteArray() : "http://" + proxy);
        qputenv("no_proxy", bypass.toUtf8());
        return;
    }
    // Windows reaches the machine itself directly unless the exceptions say "<-loopback>".
    const QString exceptions = bypass.isEmpty() ? u"<-loopback>"_s : bypass + u";<-loopback>"_s;
    QVERIFY(test_system::setUserProxySettings(
        test_system::UserProxySettings{QString::fromUtf8(proxy), exceptions, scriptUrl}));
}

void ProxyTest::bypassList_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("bypassed");

    // Each row gives a bypass list, a host, and whether http::bypassed sends that host direct. The
    // expected rules are these. Names match whole and without regard to case. Entries are split on
    // semicolons, with blanks and a scheme trimmed. A star matches within a name but needs its
    // dot. <local> covers names without a dot. Loopback names go direct unless the list holds
    // <-loopback>.
    QTest::newRow("empty list") << QString() << u"storage.example.com"_s << false;
    QTest::newRow("name as written") << u"storage.example.com"_s << u"storage.example.com"_s << true;
    QTest::newRow("letter case aside") << u"Storage.Example.COM"_s << u"storage.example.com"_s << true;
    QTest::newRow("wildcard domain") << u"*.example.com"_s << u"storage.example.com"_s << true;
    QTest::newRow("wildcard needs its dot") << u"*.example.com"_s << u"example.com"_s << false;
    QTest::newRow("wildcard address range") << u"10.*;192.168.*"_s << u"192.168.4.20"_s << true;
    QTest::newRow("no partial names") << u"example.com"_s << u"badexample.com"_s << false;
    QTest::newRow("local: name without a dot") << u"<local>"_s << u"storage"_s << true;
    QTest::newRow("local: not a dotted name") << u"<local>"_s << u"storage.example.com"_s << false;
    QTest::newRow("blanks and scheme")
        << u" http://storage.example.com ; other"_s << u"storage.example.com"_s << true;
    QTest::newRow("loopback always direct") << QString() << u"127.0.0.1"_s << true;
    QTest::newRow("localhost always direct") << u"other"_s << u"localhost"_s << true;
    QTest::newRow("unless <-loopback>") << u"<-loopback>"_s << u"127.0.0.1"_s << false;
}

// Only the matcher is exercised here; no connection is made.
void ProxyTest::bypassList() {
    QFETCH(QString, list);
    QFETCH(QString, host);
    QFETCH(bool, bypassed);
    QCOMPARE(http::bypassed(list, host), bypassed);
}

void ProxyTest::systemSettings_data() {
    QTest::addColumn<bool>("autoDetect");
    QTest::addColumn<QString>("scriptUrl");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("bypass");
    QTest::addColumn<QString>("detected"); // what automatic detection names, or kFails
    QTest::addColumn<QString>("scripted"); // what the script names, or kFails
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("scriptFailureTold");

    const QByteArray https = "https://storage.example.com/dova_upload/";
    const QByteArray http = "http://storage.example.com/dova_upload/";
    // Each row gives systemRoute the station's settings (auto-detect, script URL, fixed proxy,
    // bypass) and the fake answers for detection and for the script. The expected proxy URL is
    // empty for direct.
    QTest::newRow("nothing set") << false << QString() << QString() << QString() << kFails << kFails << https
                                 << QByteArray() << false;
    QTest::newRow("fixed proxy") << false << QString() << u"proxy:8080"_s << QString() << kFails << kFails
                                 << https << QByteArray("http://proxy:8080") << false;
    // The bypass list also covers a fixed proxy: the host matches *.example.com, so the route is
    // direct.
    QTest::newRow("fixed proxy, host excepted")
        << false << QString() << u"proxy:8080"_s << u"*.example.com;<local>"_s << kFails << kFails << https
        << QByteArray() << false;
    // A per-scheme list is picked by the target URL's scheme; with no entry for that scheme the
    // route is direct.
    QTest::newRow("per scheme, https")
        << false << QString() << u"http=web:80;https=secure:443"_s << QString() << kFails << kFails << https
        << QByteArray("http://secure:443") << false;
    QTest::newRow("per scheme, http") << false << QString() << u"http=web:80;https=secure:443"_s << QString()
                                      << kFails << kFails << http << QByteArray("http://web:80") << false;
    QTest::newRow("per scheme, none for it") << false << QString() << u"ftp=files:21"_s << QString() << kFails
                                             << kFails << https << QByteArray() << false;
    QTest::newRow("detection first") << true << u"http://wpad/proxy.pac"_s << u"proxy:8080"_s << QString()
                                     << u"found:3128"_s << u"scripted:3128"_s << https
                                     << QByteArray("http://found:3128") << false;
    QTest::newRow("nothing detected: the script")
        << true << u"http://wpad/proxy.pac"_s << u"proxy:8080"_s << QString() << kFails
        << u"scripted:3128; other:80"_s << https << QByteArray("http://scripted:3128") << false;
    // An empty script answer means direct, even though a fixed proxy is set.
    QTest::newRow("the script says direct")
        << false << u"http://wpad/proxy.pac"_s << u"proxy:8080"_s << QString() << kFails << QString() << https
        << QByteArray() << false;
    // A failing script falls back to the fixed proxy, or to direct when there is none, and the
    // failure is reported.
    QTest::newRow("script failing: the fixed proxy")
        << false << u"http://wpad/proxy.pac"_s << u"proxy:8080"_s << QString() << kFails << kFails << https
        << QByteArray("http://proxy:8080") << true;
    QTest::newRow("script failing: direct") << false << u"http://wpad/proxy.pac"_s << QString() << QString()
                                            << kFails << kFails << https << QByteArray() << true;
}

void ProxyTest::systemSettings() {
    QFETCH(bool, autoDetect);
    QFETCH(QString, scriptUrl);
    QFETCH(QString, proxy);
    QFETCH(QString, bypass);
    QFETCH(QString, detected);
    QFETCH(QString, scripted);
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, expected);
    QFETCH(bool, scriptFailureTold);

    QStringList asked;
    // Stands in for the platform's automatic configuration. An empty script argument is a
    // detection request; otherwise the argument is the script URL. Each call is recorded in asked,
    // and kFails becomes a failure whose text carries 12167 for the check below.
    const http::AutoConfig autoConfig = [&](const QByteArray& target,
                                            const QString& script) -> common::Result<QString> {
        asked << script;
        // QCOMPARE returns from the function it sits in, so it is wrapped in a void lambda; this
        // lets the outer lambda still return its Result.
        [&] { QCOMPARE(target, url); }();
        const QString answer = script.isEmpty() ? detected : scripted;
        if (answer == kFails)
            return common::failure(u"WinHTTP 12167"_s);
        return answer;
    };
    const http::ProxyRoute route = http::systemRoute(url, {autoDetect, scriptUrl, proxy, bypass}, autoConfig);
    QCOMPARE(route.proxy, expected);
    // Settings passed in directly are never marked as coming from the environment.
    QVERIFY(!route.fromEnvironment);
    // A failure must be told only in the rows that expect it, and then its message must hold both
    // the script URL and the code.
    QCOMPARE(route.scriptFailure.contains(scriptUrl) && route.scriptFailure.contains(u"12167"_s),
             scriptFailureTold);
    // Detection is asked first, and only when it is on.
    QCOMPARE(!asked.isEmpty() && asked.first().isEmpty(), autoDetect);
}

// How throughProxy hands the proxy to the client: in the client's own setting, as a setting of
// direct over a station proxy, as the station's proxy, as the station's proxy with the server's
// address excepted, or through a configuration script served over loopback.
enum class Way { Setting, SettingNone, System, SystemExcepted, Script };

void ProxyTest::throughProxy_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("throughProxy");

    QTest::newRow("setting names it") << Way::Setting << false << true;
    QTest::newRow("setting names it, https through a tunnel") << Way::Setting << true << true;
    QTest::newRow("the station's proxy") << Way::System << false << true;
    QTest::newRow("the station's proxy, https through a tunnel") << Way::System << true << true;
    QTest::newRow("the station's exception goes direct") << Way::SystemExcepted << false << false;
    QTest::newRow("setting none goes direct") << Way::SettingNone << false << false;
    QTest::newRow("configuration script picks it") << Way::Script << false << true;
    QTest::newRow("configuration script picks it, https") << Way::Script << true << true;
}

void ProxyTest::throughProxy() {
    QFETCH(Way, way);
    QFETCH(bool, https);
    QFETCH(bool, throughProxy);
    // Only the user settings can name a script; the environment fallback cannot, so the script
    // rows skip there.
    if (way == Way::Script && test_system::whyNoUserProxySettings())
        QSKIP(test_system::whyNoUserProxySettings());
    // The proxy may fail to start, and then the row skips with its reason.
    const TinyProxy proxy;
    if (proxy.whyNotRunning())
        QSKIP(proxy.whyNotRunning());
    const TestCertificate certificate;
    QVERIFY(certificate.isValid());
    // The target speaks HTTPS only in the https rows and is trusted through extraAuthorities; the
    // script server always stays on plain HTTP.
    CountingServer server(https ? &certificate : nullptr);
    CountingServer scriptServer;

    http::ClientOptions options;
    options.extraAuthorities = certificate.authorityPem();
    switch (way) {
    case Way::Setting:
        options.proxy = {ProxySetting::Mode::Named, proxy.address(), {}, {}};
        break;
    case Way::SettingNone:
        setSystemProxy(proxy.address(), {});
        // Direct in the client's setting must win over the station proxy that was set just above.
        options.proxy = {ProxySetting::Mode::Direct, {}, {}, {}};
        break;
    case Way::System:
        setSystemProxy(proxy.address(), {});
        break;
    case Way::SystemExcepted:
        setSystemProxy(proxy.address(), u"127.0.0.1"_s);
        break;
    case Way::Script:
        // The script names the proxy first and DIRECT as the fallback; the station gets no fixed
        // proxy, only the script URL.
        scriptServer.serveScript("function FindProxyForURL(url, host) {\n    return \"PROXY " +
                                 proxy.address() + "; DIRECT\";\n}\n");
        setSystemProxy({}, {}, QString::fromUtf8(scriptServer.url("/proxy.pac")));
        break;
    }
    QString told;
    // Keeps the last route text the client reports; the check at the end runs only when a route
    // was reported.
    options.routeChanged = [&told](const QString& route) { told = route; };

    const common::Result<http::Response> result = http::HttpClient(options).post(postTo(server.url()));
    QVERIFY2(result.ok(), qPrintable(result.failure()));
    QCOMPARE(result->status, 200);
    QCOMPARE(server.posts(), 1);
    const QByteArray target = server.url().mid(server.url().indexOf("//") + 2).split('/').first();
    const QList<QByteArray> carried = proxy.requests();
    // Through the proxy, plain HTTP shows as a POST with the absolute URL, and HTTPS shows as a
    // CONNECT to host:port; a direct request leaves neither line.
    const bool carriedIt = std::any_of(carried.begin(), carried.end(), [&](const QByteArray& request) {
        return request.startsWith(https ? "CONNECT " + target : "POST http://" + target);
    });
    QCOMPARE(carriedIt, throughProxy);
    if (throughProxy && !told.isEmpty())
        QVERIFY2(told.contains(QString::fromUtf8(proxy.address())), qPrintable(told));
}

// Which proxy the refusals test stands up: none at all, so a refused port plays a dead proxy; one
// demanding sign-in; or one built with 443 that the row expects to refuse the tunnel with 403.
enum class Refusing { Nobody, SignIn, TunnelTo443 };

void ProxyTest::refusals_data() {
    QTest::addColumn<Refusing>("refusing");
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("basicSetting");
    QTest::addColumn<bool>("script");
    QTest::addColumn<QStringList>("told"); // in the failure; none: the request gets through

    // With no proxy running, the named address is a port that refuses connections.
    QTest::newRow("proxy unreachable")
        << Refusing::Nobody << false << false << false << QStringList{u"에 연결할 수 없음"_s};
    QTest::newRow("sign-in refused") << Refusing::SignIn << false << false << false
                                     << QStringList{u"로그인 거부(407)"_s};
    QTest::newRow("sign-in refused, tunnel")
        << Refusing::SignIn << true << false << false << QStringList{u"로그인 거부(407)"_s};
    // Supplying the Basic user and password that the sign-in proxy accepts lets both plain and
    // tunnelled posts through, with no failure reported.
    QTest::newRow("Basic sign-in the setting allows")
        << Refusing::SignIn << false << true << false << QStringList();
    QTest::newRow("Basic sign-in the setting allows, tunnel")
        << Refusing::SignIn << true << true << false << QStringList();
    QTest::newRow("tunnel refused") << Refusing::TunnelTo443 << true << false << false
                                    << QStringList{u"연결을 거부함(응답 403)"_s};
    // The script URL points at the target's /proxy.pac, which answers 404 because no script is
    // served there. The client then falls back to the dead fixed proxy, so both failures must show
    // in the message.
    QTest::newRow("configuration script failing")
        << Refusing::Nobody << false << false << true
        << QStringList{u"자동 구성 스크립트"_s, u"/proxy.pac 실패"_s, u"에 연결할 수 없음"_s};
}

void ProxyTest::refusals() {
    QFETCH(Refusing, refusing);
    QFETCH(bool, https);
    QFETCH(bool, basicSetting);
    QFETCH(bool, script);
    QFETCH(QStringList, told);
    if (script && test_system::whyNoUserProxySettings())
        QSKIP(test_system::whyNoUserProxySettings());
    std::optional<TinyProxy> proxy;
    if (refusing == Refusing::SignIn)
        proxy.emplace(TinyProxy::Options{"station s3cret", std::nullopt});
    else if (refusing == Refusing::TunnelTo443)
        proxy.emplace(TinyProxy::Options{{}, 443});
    if (proxy && proxy->whyNotRunning())
        QSKIP(proxy->whyNotRunning());
    // A loopback port that refuses connections; it is used as the proxy address when no proxy
    // runs.
    const loopback::RefusedPort deadProxy;
    const QByteArray address = proxy ? proxy->address() : "127.0.0.1:" + QByteArray::number(deadProxy.port());
    const TestCertificate certificate;
    QVERIFY(certificate.isValid());
    CountingServer server(https ? &certificate : nullptr);

    http::ClientOptions options;
    options.extraAuthorities = certificate.authorityPem();
    if (script) {
        // The script is missing: the fixed proxy, which is down, is the next choice.
        setSystemProxy(address, {}, QString::fromUtf8(server.url("/proxy.pac")));
    } else {
        options.proxy = {ProxySetting::Mode::Named, address, {}, {}};
        if (basicSetting) {
            options.proxy.basicUser = "station";
            options.proxy.basicPassword = "s3cret";
        }
    }
    QList<http::FailureKind> failures;
    // Collects each failure kind the client reports.
    options.requestFailed = [&failures](http::FailureKind kind) { failures << kind; };

    const common::Result<http::Response> result = http::HttpClient(options).post(postTo(server.url()));
    // An empty told list means the request must succeed, with no failure reported at all.
    if (told.isEmpty()) {
        QVERIFY2(result.ok(), qPrintable(result.failure()));
        QCOMPARE(result->status, 200);
        QCOMPARE(server.posts(), 1);
        QVERIFY(failures.isEmpty());
        return;
    }
    QVERIFY(!result.ok());
    for (const QString& words : told)
        QVERIFY2(result.failure().contains(words), qPrintable(result.failure()));
    // The proxy is named, with where it came from, and its password never.
    QVERIFY2(result.failure().contains(QString::fromUtf8(address)), qPrintable(result.failure()));
    QVERIFY(!result.failure().contains(u"s3cret"_s));
    QCOMPARE(server.posts(), 0);
    // Exactly one failure, of kind Proxy, is expected, even in the row where the script failed
    // first.
    QCOMPARE(failures, QList<http::FailureKind>{http::FailureKind::Proxy});
}

// The logged-on user's sign-in at a proxy, which Wine cannot show: the Windows libcurl must have
// Windows' own security support for it, with Negotiate and NTLM.
void ProxyTest::userSignInIsBuiltIn() {
    // Runs only where user proxy settings can be written. It then checks the linked libcurl's
    // feature bits at run time for SSPI, SPNEGO and NTLM, and that its TLS backend's version
    // string starts with Schannel.
    if (const char* why = test_system::whyNoUserProxySettings())
        QSKIP(why);
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    QVERIFY(version->features & CURL_VERSION_SSPI);
    QVERIFY(version->features & CURL_VERSION_SPNEGO);
    QVERIFY(version->features & CURL_VERSION_NTLM);
    QVERIFY2(QByteArrayView(version->ssl_version).startsWith("Schannel"), version->ssl_version);
}

// Runs every private slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ProxyTest)

#include "proxy_test.moc"
