#include "http/request_failures.h"

#include <array>
#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace http {
namespace {

constexpr std::array kKinds{FailureKind::Transport, FailureKind::Tls, FailureKind::Proxy,
                            FailureKind::HttpStatus};

std::array<std::atomic<qint64>, kKinds.size()>& counts() {
    static std::array<std::atomic<qint64>, kKinds.size()> counted{};
    return counted;
}

QString label(FailureKind kind) {
    switch (kind) {
    case FailureKind::Transport:
        return u"transport"_s;
    case FailureKind::Tls:
        return u"tls"_s;
    case FailureKind::Proxy:
        return u"proxy"_s;
    case FailureKind::HttpStatus:
        return u"http_status"_s;
    }
    return {};
}

} // namespace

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

void countFailure(FailureKind kind) {
    ++counts()[static_cast<size_t>(kind)];
}

QList<QPair<QString, qint64>> requestFailuresByKind() {
    QList<QPair<QString, qint64>> byKind;
    for (const FailureKind kind : kKinds)
        byKind.append({label(kind), counts()[static_cast<size_t>(kind)].load()});
    return byKind;
}

} // namespace http
