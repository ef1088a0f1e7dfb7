#pragma once

#include "common/result.h"
#include "http/http_client.h"

#include <QDateTime>
#include <QString>

namespace upload {

// The storage server's upload address: the base trimmed, "http://" added when it names no
// scheme, trailing "/" removed, then "/dova_upload/".
QByteArray uploadUrl(const QString& baseUrl);

// Sends the recording at its exact path. It got through only when the server answered 200 and the
// file stayed the same while it was sent; a file another process is still writing is not sent at
// all, nor anything that is not a regular file. A failure says why: the answer's status line, the
// transport's failure, or what was wrong with the file. On success: the bytes of the file sent.
common::Result<qint64> uploadFile(const QByteArray& path, const QString& baseUrl, http::HttpClient& client,
                                  const QDateTime& now, const http::ProgressFunction& progress = {});

} // namespace upload
