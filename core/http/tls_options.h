#pragma once

#include "common/result.h"
#include "http/curl_support.h"

#include <QString>

namespace http {

// Peer and host name checks, with the authorities of caFile, when one is named, trusted beside the
// system's. Fails when caFile cannot be read; a failure of libcurl stays in options.
common::Result<void> setTlsOptions(EasyOptions& options, const QString& caFile);

// What a refused server certificate needs, when this build's TLS can tell more than libcurl's text;
// empty otherwise.
QString certificateAdvice(CURL* easy, CURLcode result);

} // namespace http
