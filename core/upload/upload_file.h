#pragma once

#include "common/result.h"
#include "http/http_client.h"
#include "recordings/listed_stamp.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace upload {

// The storage server's upload address: the base trimmed, "http://" added when it names no
// scheme, trailing "/" removed, then "/dova_upload/".
QByteArray uploadUrl(const QString& baseUrl);

// What a clip must still be the moment it goes out, checked on the opened file.
struct SettleRule {
    int minutes = 0; // the whole minutes since its last write must exceed this
    std::optional<recordings::ListedStamp> listed = {}; // its size and last write as its listing saw them
};

enum class SendOutcome { Sent, NotSettled };

struct SendResult {
    SendOutcome outcome = SendOutcome::Sent;
    qint64 bytes = 0; // of the file, when it was sent
};

// Sends the clip at its exact path. A file another process holds open for writing, or one
// that no longer meets the settle rule, is not sent at all: it is not ready yet, which is no
// failure, and a later pass sends it. It went out only when the server answered 200 and the file
// stayed the same while it was sent. A failure says why: the answer's status line, the transport's
// failure, or what was wrong with the file (not there, not a regular file, changed while sent).
common::Result<SendResult> uploadFile(const QByteArray& path, const QString& baseUrl,
                                      http::HttpClient& client, const QDateTime& now,
                                      const http::ProgressFunction& progress = {},
                                      const SettleRule& settle = {});

} // namespace upload
