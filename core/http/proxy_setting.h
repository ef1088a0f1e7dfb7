#pragma once

#include <QByteArray>

namespace http {

// The settings file's say on proxies ("proxy", "proxy_user", "proxy_password" in [CCTV]).
struct ProxySetting {
    enum class Mode { System, Direct, Named };
    Mode mode = Mode::System; // System: the station's own settings decide
    QByteArray proxy;         // Named: the proxy's address
    // Only when the administrator wrote both does a proxy that asks for Basic sign-in get it; the
    // logged-on user's Negotiate or NTLM sign-in needs neither.
    QByteArray basicUser;
    QByteArray basicPassword;

    bool operator==(const ProxySetting&) const = default;
};

} // namespace http
