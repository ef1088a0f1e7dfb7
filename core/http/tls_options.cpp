#include "http/tls_options.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace http {
namespace {

const QString kAddressAsDnsName =
    u" (Windows: 인증서의 주체 대체 이름에 DNS:%1 항목이 있어야 IP 주소로 접속할 수 있습니다)"_s;

// An IPv6 address, or four dotted numbers of an IPv4 one.
bool isAddress(const QString& host) {
    const QStringList parts = host.split(u'.');
    const auto number = [](const QString& part) {
        return !part.isEmpty() && part.size() <= 3 &&
               std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
    };
    return host.contains(u':') || (parts.size() == 4 && std::all_of(parts.begin(), parts.end(), number));
}

bool isSchannel() {
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    return version->ssl_version && QByteArrayView(version->ssl_version).startsWith("Schannel");
}

} // namespace

void Trust::setFirst(EasyOptions& options) {
    options.set(CURLOPT_SSL_VERIFYPEER, 1L);
    options.set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Schannel refuses a certificate whose revocation it cannot check, and many stations sit behind
    // firewalls that keep the authorities' revocation servers out of reach; an answer that says
    // "revoked" is still a refusal. Other TLS back-ends ignore this option.
    options.set(CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT));
    m_storeOnly = !m_extra.isEmpty() && isSchannel();
    if (m_extra.isEmpty() || m_storeOnly) {
        options.set(CURLOPT_CAINFO_BLOB, static_cast<curl_blob*>(nullptr));
        return;
    }
    // A certificate blob replaces libcurl's default bundle, so the system's goes in front of it.
    QByteArray bundle;
    char* systemBundle = nullptr;
    if (curl_easy_getinfo(options.handle(), CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle) {
        QFile system(QString::fromLocal8Bit(systemBundle));
        if (system.open(QIODevice::ReadOnly))
            bundle = system.readAll() + '\n';
    }
    bundle += m_extra;
    curl_blob blob{bundle.data(), static_cast<size_t>(bundle.size()), CURL_BLOB_COPY};
    options.set(CURLOPT_CAINFO_BLOB, &blob);
}

bool Trust::setNext(EasyOptions& options, CURLcode result) {
    // Schannel tells a chain its store refused as a failed handshake.
    if (!m_storeOnly || (result != CURLE_PEER_FAILED_VERIFICATION && result != CURLE_SSL_CONNECT_ERROR))
        return false;
    m_storeOnly = false;
    curl_blob blob{m_extra.data(), static_cast<size_t>(m_extra.size()), CURL_BLOB_COPY};
    options.set(CURLOPT_CAINFO_BLOB, &blob);
    return options.ok();
}

// With authorities of its own, libcurl 7.88 checks the server's name under Schannel itself and
// compares it with the certificate's DNS names only: a server reached by its IP address must carry
// that address as a DNS name too, beside its IP entry.
QString certificateAdvice(CURL* easy, CURLcode result) {
    if (result != CURLE_PEER_FAILED_VERIFICATION || !isSchannel())
        return {};
    char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
        return {};
    const QString host = QUrl(QString::fromUtf8(url)).host();
    return isAddress(host) ? kAddressAsDnsName.arg(host) : QString();
}

} // namespace http
