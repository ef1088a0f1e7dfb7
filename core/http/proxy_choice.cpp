#include "http/proxy_choice.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace http {
namespace {

const QString kFromSetting = u"설정 파일의 proxy"_s;
const QString kFromUserSettings = u"Windows 인터넷 옵션"_s;
const QString kFromDetection = u"자동 검색(WPAD)"_s;
const QString kFromScript = u"자동 구성 스크립트 %1"_s;
const QString kFromVariable = u"환경 변수 %1"_s;
const QString kDirect = u"직접 연결"_s;
const QString kThroughProxy = u"프록시 %1 (%2)"_s;
const QString kScriptFailed = u"자동 구성 스크립트 %1 실패 : %2"_s;
// Each goes on from routeText: "프록시 <address> (<where it came from>)".
const QString kProxyNotFound = u"%1의 주소를 찾을 수 없음"_s;
const QString kProxyUnreachable = u"%1에 연결할 수 없음"_s;
const QString kSignInRefused = u"%1 로그인 거부(407)"_s;
const QString kTunnelRefused = u"%1이(가) 연결을 거부함(응답 %2)"_s;

// Entries of a proxy or bypass list: split by ";", "," or blanks.
QStringList listEntries(const QString& list) {
    static const QRegularExpression separators(u"[;,\\s]+"_s);
    return list.split(separators, Qt::SkipEmptyParts);
}

// libcurl takes a proxy without a scheme as an HTTP proxy as well; the scheme makes the log plain.
QByteArray proxyAddress(const QString& entry) {
    return (entry.contains(u"://"_s) ? entry : u"http://"_s + entry).toUtf8();
}

// The first proxy a list names ("a:8080; b:3128", or per scheme "http=a:8080;https=b:3128") for a
// URL of scheme; empty when it names none for it. libcurl cannot fail over, so the first counts.
QByteArray proxyForScheme(const QString& list, const QString& scheme) {
    for (const QString& entry : listEntries(list)) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals < 0)
            return proxyAddress(entry);
        if (entry.left(equals).compare(scheme, Qt::CaseInsensitive) == 0)
            return proxyAddress(entry.mid(equals + 1));
    }
    return {};
}

bool isLoopback(const QString& host) {
    return host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 || host.startsWith(u"127."_s) ||
           host == u"::1"_s;
}

// The host as libcurl connects to it: IPv6 addresses without their brackets.
QString hostOf(const QUrl& url) {
    return url.host(QUrl::FullyEncoded);
}

QString firstVariable(std::initializer_list<const char*> names, QString& found) {
    for (const char* name : names) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            found = QString::fromLatin1(name);
            return value;
        }
    }
    return {};
}

// no_proxy as libcurl reads it: "*" for every host, otherwise names that match the host or a
// domain above it.
bool inNoProxy(const QString& list, const QString& host) {
    for (QString entry : list.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry == u"*"_s)
            return true;
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (!entry.isEmpty() && (host.compare(entry, Qt::CaseInsensitive) == 0 ||
                                 host.endsWith(u'.' + entry, Qt::CaseInsensitive)))
            return true;
    }
    return false;
}

// The system's automatic configuration, except that detection which found no script is not tried
// again for a while: on a network without one, detection takes seconds to say so, every time.
common::Result<QString> systemAutoConfig(const QByteArray& url, const QString& scriptUrl) {
    static QMutex mutex;
    static QDeadlineTimer detectionQuietUntil(0);
    constexpr std::chrono::minutes kDetectionQuiet{10};
    if (scriptUrl.isEmpty()) {
        const QMutexLocker lock(&mutex);
        if (!detectionQuietUntil.hasExpired())
            return common::failure(u"automatic detection found no script lately"_s);
    }
    common::Result<QString> found = platform::proxiesByAutoConfig(url, scriptUrl);
    if (scriptUrl.isEmpty() && !found) {
        const QMutexLocker lock(&mutex);
        detectionQuietUntil.setRemainingTime(kDetectionQuiet);
    }
    return found;
}

ProxyRoute fromAutoConfig(const QString& proxies, const QString& source, const QUrl& url) {
    return ProxyRoute{proxyForScheme(proxies, url.scheme()), false, source, {}};
}

} // namespace

bool bypassed(const QString& bypassList, const QString& host) {
    const QStringList entries = listEntries(bypassList);
    // As Windows has it since Internet Explorer 9: the machine itself is never reached through a
    // proxy unless the list says "<-loopback>".
    if (isLoopback(host) && !entries.contains(u"<-loopback>"_s, Qt::CaseInsensitive))
        return true;
    for (const QString& entry : entries) {
        if (entry.compare(u"<local>"_s, Qt::CaseInsensitive) == 0) {
            if (!host.contains(u'.') && !host.contains(u':'))
                return true;
            continue;
        }
        QString pattern = entry;
        if (const qsizetype scheme = pattern.indexOf(u"://"_s); scheme >= 0)
            pattern = pattern.mid(scheme + 3);
        const QRegularExpression wildcard(QRegularExpression::anchoredPattern(
                                              QRegularExpression::escape(pattern).replace(u"\\*"_s, u".*"_s)),
                                          QRegularExpression::CaseInsensitiveOption);
        if (wildcard.match(host).hasMatch())
            return true;
    }
    return false;
}

ProxyRoute systemRoute(const QByteArray& url, const platform::SystemProxy& system,
                       const AutoConfig& autoConfig) {
    const QUrl target(QString::fromUtf8(url));
    // A network without a configuration script to find is the usual case: the next choice follows.
    if (system.autoDetect) {
        if (const common::Result<QString> found = autoConfig(url, {}))
            return fromAutoConfig(found.value(), kFromDetection, target);
    }
    QString scriptFailure;
    if (!system.scriptUrl.isEmpty()) {
        const common::Result<QString> found = autoConfig(url, system.scriptUrl);
        if (found)
            return fromAutoConfig(found.value(), kFromScript.arg(system.scriptUrl), target);
        scriptFailure = kScriptFailed.arg(system.scriptUrl, found.failure());
    }
    ProxyRoute route{{}, false, kFromUserSettings, scriptFailure};
    if (!system.proxy.isEmpty() && !bypassed(system.bypass, hostOf(target)))
        route.proxy = proxyForScheme(system.proxy, target.scheme());
    return route;
}

ProxyRoute environmentRoute(const QByteArray& url) {
    const QUrl target(QString::fromUtf8(url));
    QString variable;
    // libcurl reads http_proxy in small letters only: a CGI program's HTTP_PROXY comes from a client.
    QString proxy = target.scheme() == u"https"_s ? firstVariable({"https_proxy", "HTTPS_PROXY"}, variable)
                                                  : firstVariable({"http_proxy"}, variable);
    if (proxy.isEmpty())
        proxy = firstVariable({"all_proxy", "ALL_PROXY"}, variable);
    QString noProxyVariable;
    const QString noProxy = firstVariable({"no_proxy", "NO_PROXY"}, noProxyVariable);
    ProxyRoute route{{}, true, kFromVariable.arg(variable), {}};
    if (!proxy.isEmpty() && !inNoProxy(noProxy, hostOf(target)))
        route.proxy = proxyAddress(proxy);
    return route;
}

ProxyRoute chooseRoute(const QByteArray& url, const ProxySetting& setting) {
    switch (setting.mode) {
    case ProxySetting::Mode::Named:
        return ProxyRoute{proxyAddress(QString::fromUtf8(setting.proxy)), false, kFromSetting, {}};
    case ProxySetting::Mode::Direct:
        return ProxyRoute{{}, false, kFromSetting, {}};
    case ProxySetting::Mode::System:
        break;
    }
    if (const std::optional<platform::SystemProxy> system = platform::systemProxy())
        return systemRoute(url, *system, systemAutoConfig);
    return environmentRoute(url);
}

void setProxyOptions(EasyOptions& options, const ProxyRoute& route, const ProxySetting& setting) {
    // The route is the whole choice: an empty proxy and no exceptions keep libcurl from taking
    // either from the environment as well.
    if (!route.fromEnvironment) {
        options.set(CURLOPT_PROXY, route.proxy.constData());
        options.set(CURLOPT_NOPROXY, "");
    }
    if (!setting.basicUser.isEmpty()) {
        options.set(CURLOPT_PROXYAUTH, CURLAUTH_BASIC | CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
        options.set(CURLOPT_PROXYUSERNAME, setting.basicUser.constData());
        options.set(CURLOPT_PROXYPASSWORD, setting.basicPassword.constData());
    } else if (!route.fromEnvironment) {
        // An empty name and password: the logged-on user's own sign-in (Windows' SSPI, or a
        // Kerberos ticket), never a password sent in the clear.
        options.set(CURLOPT_PROXYAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
        options.set(CURLOPT_PROXYUSERPWD, ":");
    }
}

QString routeText(const ProxyRoute& route) {
    return route.proxy.isEmpty() ? kDirect : kThroughProxy.arg(QString::fromUtf8(route.proxy), route.source);
}

QString routeFailure(CURL* easy, CURLcode result, long answerStatus, const ProxyRoute& route) {
    QStringList said;
    if (!route.scriptFailure.isEmpty() && result != CURLE_OK)
        said << route.scriptFailure;
    if (!route.proxy.isEmpty()) {
        const QString proxy = routeText(route);
        long tunnelStatus = 0;
        curl_off_t connectedAfter = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectedAfter);
        if (tunnelStatus == 407 || answerStatus == 407)
            said << kSignInRefused.arg(proxy);
        else if (tunnelStatus >= 300)
            said << kTunnelRefused.arg(proxy).arg(tunnelStatus);
        else if (result == CURLE_COULDNT_RESOLVE_PROXY)
            said << kProxyNotFound.arg(proxy);
        // Through a proxy libcurl connects to the proxy alone.
        else if (result == CURLE_COULDNT_CONNECT ||
                 (result == CURLE_OPERATION_TIMEDOUT && connectedAfter == 0))
            said << kProxyUnreachable.arg(proxy);
    }
    return said.join(u" / "_s);
}

FailureKind failureKind(CURLcode result, bool routeFailed) {
    if (routeFailed)
        return FailureKind::Proxy;
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FailureKind::Proxy;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return FailureKind::Tls;
    default:
        return FailureKind::Transport;
    }
}

} // namespace http
