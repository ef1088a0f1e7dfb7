/*
 * Turns a base address into the upload address and sends one clip as a multipart POST. uploadFile
 * stamps the file, opens it through MultipartFileBody, and checks the settle rule again on the
 * opened file before posting. It then judges the answer in a fixed order: transport failure,
 * redirect, non-200 status, a stamp that changed or a digest that does not cover every byte, and
 * finally a server digest that differs. Each of these fails with its reason, while a clip that is
 * not ready comes back as a NotSettled result instead of a failure.
 */
#include "upload/upload_file.h"

#include "common/text.h"
#include "http/request_headers.h"
#include "platform/platform.h"
#include "recordings/scanner.h"
#include "upload/multipart_body.h"
#include "upload/upload_texts.h"

namespace upload {

QByteArray uploadUrl(const QString& baseUrl) {
    QString url = common::trimText(baseUrl);
    if (!url.contains(QLatin1String("://")))
        url.prepend(QLatin1String("http://"));
    // The loop strips every trailing "/", not only the last one.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return (url + QLatin1String("/dova_upload/")).toUtf8();
}

namespace {

// The rule the listing applied, again on the file as opened: time passes between the listing and
// the upload (the pacing of every row before it), and a recorder may write the clip meanwhile.
bool stillSettled(const MultipartFileBody& body, const QDateTime& now, const SettleRule& settle) {
    // A file still open for writing elsewhere is not ready, whatever its times say.
    if (body.isBeingWritten())
        return false;
    const auto status = body.status();
    if (!status)
        return false;
    // Any difference from the size and last write the listing saw means the clip was written again
    // since it was listed.
    if (settle.listed && recordings::ListedStamp{status->size, status->lastWrite} != *settle.listed)
        return false;
    // A rule of 0 minutes or less skips the age check.
    return settle.minutes <= 0 || recordings::isSettled(status->lastWrite, now, settle.minutes);
}

} // namespace

common::Result<SendResult> uploadFile(const QByteArray& path, const QString& baseUrl,
                                      http::HttpClient& client, const QDateTime& now,
                                      const http::ProgressFunction& progress, const SettleRule& settle,
                                      const QByteArray& sentName) {
    // The stamp tells whether the recorder touched the file while it was sent.
    const auto before = platform::fileStamp(path);
    const QByteArray boundary = multipartBoundary(now);
    auto body = std::make_shared<MultipartFileBody>(path, boundary, sentName);
    if (!body->isOpen())
        return common::failure(upload_texts::fileNotOpened);
    // A clip that is not ready returns as a success carrying NotSettled, so the caller does not
    // count it as a failure.
    if (!stillSettled(*body, now, settle))
        return SendResult{SendOutcome::NotSettled};
    // The status is read again to report the last write of the file as it was sent.
    const auto status = body->status();
    if (!status)
        return common::failure(upload_texts::fileNotOpened);

    http::Request request;
    request.url = uploadUrl(baseUrl);
    request.headers = {{"Content-type", "multipart/form-data; boundary=" + boundary},
                       {"Accept", request_headers::accept},
                       {"Accept-Charset", request_headers::acceptCharset}};
    request.body = body;
    const common::Result<http::Response> result = client.post(request, progress);
    if (!result)
        return common::failure(result.failure());
    // A redirect is checked before the status, so the answer names where the file would have been
    // sent on to.
    if (!result->redirectUrl.isEmpty())
        return common::failure(upload_texts::redirectDroppedFile.arg(result->statusLine,
                                                                     QString::fromUtf8(result->redirectUrl)));
    if (result->status != 200)
        return common::failure(result->statusLine);
    // The stamp is compared with the one taken before the file was opened, and an empty digest
    // means not every byte went out.
    if (platform::fileStamp(path) != before || body->sentSha256().isEmpty())
        return common::failure(upload_texts::fileChangedWhileSent);
    // A missing header trims to empty, which skips the comparison; lower case matches the hex that
    // toHex gives.
    const QByteArray serverSha256 = result->header(kStoredSha256Header).trimmed().toLower();
    if (!serverSha256.isEmpty() && serverSha256 != body->sentSha256())
        return common::failure(upload_texts::storedDigestDiffers.arg(QString::fromLatin1(body->sentSha256()),
                                                                     QString::fromLatin1(serverSha256)));
    return SendResult{SendOutcome::Sent,  body->fileSize(),   status->lastWrite,
                      body->sentSha256(), result->statusLine, serverSha256};
}

} // namespace upload
