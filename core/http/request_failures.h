#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <curl/curl.h>

namespace http {

// What made a request fail, for the monitoring: a site whose proxy or certificate broke shows as a
// whole fleet of stations failing with the same kind.
enum class FailureKind { Transport, Tls, Proxy, HttpStatus };

// The kind of a failure libcurl reported; routeFailed: the proxy or its configuration was the cause.
FailureKind failureKind(CURLcode result, bool routeFailed);

// Counts one failed request, from any thread.
void countFailure(FailureKind kind);

// The requests that failed since the program started, by kind ("transport", "tls", "proxy",
// "http_status"), every kind listed.
QList<QPair<QString, qint64>> requestFailuresByKind();

} // namespace http
