#pragma once

#include "common/result.h"
#include "http/curl_support.h"
#include "http/proxy_setting.h"
#include "http/request_failures.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace http {

// The way one request goes: through a proxy, or directly.
struct ProxyRoute {
    QByteArray proxy;             // the proxy's address; empty: directly
    bool fromEnvironment = false; // libcurl picks the proxy from http_proxy and its kin itself
    QString source;               // where the choice came from, in words for the log
    QString scriptFailure; // the configuration script that failed, and why; the route is the next choice

    bool operator==(const ProxyRoute&) const = default;
};

// The proxies an automatic configuration names for a URL (platform::proxiesByAutoConfig).
using AutoConfig = std::function<common::Result<QString>(const QByteArray& url, const QString& scriptUrl)>;

// The route for url: the setting's, or else the system's as platform tells it.
ProxyRoute chooseRoute(const QByteArray& url, const ProxySetting& setting);
// The route the system's settings give for url, the way Windows programs take them: automatic
// detection, then the configuration script, then the fixed proxy unless the bypass list names the
// host, then directly.
ProxyRoute systemRoute(const QByteArray& url, const platform::SystemProxy& system,
                       const AutoConfig& autoConfig);
// The route http_proxy, https_proxy, all_proxy and no_proxy give for url, as libcurl reads them.
ProxyRoute environmentRoute(const QByteArray& url);

// True when a bypass list (entries split by ";" or blanks, "*" standing for any characters,
// "<local>" for a host name without a dot) names host.
bool bypassed(const QString& bypassList, const QString& host);

// The route's proxy and sign-in on the handle. A route from the environment stays libcurl's own
// choice, with libcurl's own sign-in (credentials in the proxy's address), unless the setting gives
// Basic sign-in.
void setProxyOptions(EasyOptions& options, const ProxyRoute& route, const ProxySetting& setting);

// The route in words for the log: the proxy and where it came from, or "직접 연결" alone, so that a
// station without proxies never tells of one.
QString routeText(const ProxyRoute& route);

// Why a request through the route failed, in plain words, when the route was the cause: the proxy
// unreachable, its sign-in refused (407), the tunnel refused, the configuration script failing.
// Empty when the route played no part. answerStatus: the answer's status when one came, else 0.
QString routeFailure(CURL* easy, CURLcode result, long answerStatus, const ProxyRoute& route);

// The kind of a failure libcurl reported; routeFailed: the route was the cause (routeFailure said why).
FailureKind failureKind(CURLcode result, bool routeFailed);

} // namespace http
