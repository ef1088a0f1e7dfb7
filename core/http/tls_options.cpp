#include "http/tls_options.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace http {
namespace {

constexpr auto kCaFileUnreadable = "Cannot read the certificate file %1"_L1;

} // namespace

common::Result<void> setTlsOptions(EasyOptions& options, const QString& caFile) {
    options.set(CURLOPT_SSL_VERIFYPEER, 1L);
    options.set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Schannel refuses a certificate whose revocation it cannot check, and many stations sit behind
    // firewalls that keep the authorities' revocation servers out of reach; an answer that says
    // "revoked" is still a refusal. Other TLS back-ends ignore this option.
    options.set(CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (caFile.isEmpty())
        return {};
    QFile extra(caFile);
    if (!extra.open(QIODevice::ReadOnly))
        return common::failure(kCaFileUnreadable.arg(caFile));
    // A certificate blob replaces libcurl's default bundle, so the system's goes in front of it.
    QByteArray bundle;
    char* systemBundle = nullptr;
    if (curl_easy_getinfo(options.handle(), CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle) {
        QFile system(QString::fromLocal8Bit(systemBundle));
        if (system.open(QIODevice::ReadOnly))
            bundle = system.readAll() + '\n';
    }
    bundle += extra.readAll();
    curl_blob blob{bundle.data(), static_cast<size_t>(bundle.size()), CURL_BLOB_COPY};
    options.set(CURLOPT_CAINFO_BLOB, &blob);
    return {};
}

} // namespace http
