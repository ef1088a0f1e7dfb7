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
    qint64 bytes = 0;             // of the file, when it was sent
    QDateTime lastWrite = {};     // of the file, when it was sent
    QByteArray sha256 = {};       // of the bytes sent, hex
    QString answer = {};          // the server's status line
    QByteArray serverSha256 = {}; // what the server said it stored, hex; empty when it said nothing
};

// The answer header in which a storage server may tell the SHA-256 of the file it stored, in hex.
inline constexpr char kStoredSha256Header[] = "X-Stored-SHA256";

// Sends the clip at its exact path, under sentName (the name partFileName gives when empty). A file
// another process holds open for writing, or one that no longer meets the settle rule, is not sent
// at all: it is not ready yet, which is no failure, and a later pass sends it. It went out only when
// status 200 answered the request that carried it, the file stayed the same while it was sent, and
// a server that tells the SHA-256 of what it stored tells that of the bytes sent. A failure says
// why: the answer's status line (a redirect that would drop the file names where it leads), the
// transport's failure, a digest that differs, or what was wrong with the file (not there, not a
// regular file, changed while sent).
common::Result<SendResult> uploadFile(const QByteArray& path, const QString& baseUrl,
                                      http::HttpClient& client, const QDateTime& now,
                                      const http::ProgressFunction& progress = {},
                                      const SettleRule& settle = {}, const QByteArray& sentName = {});

} // namespace upload
