#pragma once

#include "common/result.h"
#include "http/curl_support.h"

#include <QString>

namespace http {

// Peer and host name checks, with the authorities of caFile, when one is named, trusted beside the
// system's. Fails when caFile cannot be read; a failure of libcurl stays in options.
common::Result<void> setTlsOptions(EasyOptions& options, const QString& caFile);

} // namespace http
