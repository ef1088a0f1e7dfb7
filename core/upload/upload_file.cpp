#include "upload/upload_file.h"

#include "common/text.h"
#include "http/request_headers.h"
#include "platform/platform.h"
#include "upload/multipart_body.h"
#include "upload/upload_texts.h"

namespace upload {

QByteArray uploadUrl(const QString& baseUrl) {
    QString url = common::trimText(baseUrl);
    if (!url.contains(QLatin1String("://")))
        url.prepend(QLatin1String("http://"));
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return (url + QLatin1String("/dova_upload/")).toUtf8();
}

common::Result<qint64> uploadFile(const QByteArray& path, const QString& baseUrl, http::HttpClient& client,
                                  const QDateTime& now, const http::ProgressFunction& progress) {
    // The stamp tells whether the recorder touched the file while it was sent.
    const auto before = platform::fileStamp(path);
    const QByteArray boundary = multipartBoundary(now);
    auto body = std::make_shared<MultipartFileBody>(path, boundary);
    if (!body->isOpen())
        return common::failure(upload_texts::fileNotOpened);
    if (body->isBeingWritten())
        return common::failure(upload_texts::fileBeingWritten);

    http::Request request;
    request.url = uploadUrl(baseUrl);
    request.headers = {{"Content-type", "multipart/form-data; boundary=" + boundary},
                       {"Accept", request_headers::accept},
                       {"Accept-Charset", request_headers::acceptCharset}};
    request.body = body;
    const common::Result<http::Response> result = client.post(request, progress);
    if (!result)
        return common::failure(result.failure());
    if (result->status != 200)
        return common::failure(result->statusLine);
    if (platform::fileStamp(path) != before)
        return common::failure(upload_texts::fileChangedWhileSent);
    return body->fileSize();
}

} // namespace upload
