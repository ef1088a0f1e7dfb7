#pragma once

#include "http/curl_support.h"

#include <QByteArray>
#include <QString>

namespace http {

// How a server's certificate is judged: peer and host name checks, the system's authorities trusted
// and the extra ones (PEM) beside them. OpenSSL takes both in one check. Schannel trusts either the
// system's certificate store or, given authorities of its own, those alone: the store judges first,
// and only a certificate it refused is judged again by the extra authorities.
class Trust {
public:
    explicit Trust(QByteArray extraAuthorities) : m_extra(std::move(extraAuthorities)) {}

    // The first check, for each new address; a failure of libcurl stays in options.
    void setFirst(EasyOptions& options);
    // After a handshake that failed with result: true when another check is left to try, which is
    // then set on the handle.
    bool setNext(EasyOptions& options, CURLcode result);

private:
    QByteArray m_extra;
    bool m_storeOnly = false; // the check set is the store's alone, and the extra authorities wait
};

// What a refused server certificate needs, when this build's TLS can tell more than libcurl's text;
// empty otherwise.
QString certificateAdvice(CURL* easy, CURLcode result);

} // namespace http
