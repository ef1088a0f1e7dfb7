#include "upload/upload_file.h"

#include "common/text.h"
#include "http/request_headers.h"
#include "platform/platform.h"
#include "upload/multipart_body.h"

namespace upload {

namespace {

// Size and last write together tell whether the recorder touched the file meanwhile.
struct FileStamp {
    qint64 size = -1;
    QDateTime lastWrite;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QByteArray& path) {
    const auto status = platform::fileStatus(path);
    return status ? FileStamp{status->size, status->lastWrite} : FileStamp{};
}

} // namespace

QByteArray uploadUrl(const QString& baseUrl) {
    QString url = common::trimText(baseUrl);
    if (!url.contains(QLatin1String("://")))
        url.prepend(QLatin1String("http://"));
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return (url + QLatin1String("/dova_upload/")).toUtf8();
}

bool UploadFile(const QByteArray& path, const QString& baseUrl, http::HttpClient& client,
                const QDateTime& now, const http::ProgressFunction& progress) {
    const FileStamp before = stampOf(path);
    const QByteArray boundary = multipartBoundary(now);
    auto body = std::make_shared<MultipartFileBody>(path, boundary);
    if (!body->isOpen() || body->isBeingWritten())
        return false;

    http::Request request;
    request.url = uploadUrl(baseUrl);
    request.headers = {{"Content-type", "multipart/form-data; boundary=" + boundary},
                       {"Accept", request_headers::accept},
                       {"Accept-Charset", request_headers::acceptCharset}};
    request.body = body;
    const http::Result result = client.post(request, progress);
    return result.ok() && result.response.status == 200 && stampOf(path) == before;
}

} // namespace upload
