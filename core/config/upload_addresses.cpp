#include "config/upload_addresses.h"

#include "common/text.h"
#include "config/json_text.h"
#include "http/request_headers.h"
#include "log/log_texts.h"

namespace config {

namespace {

const QString baseUrlMember = QStringLiteral("CCTV_BaseURL_New");
const QString listUploadMember = QStringLiteral("CCTV_List_Upload_New");

// The reason a fetch of the addresses failed, written to the log as well.
common::Failure setupFailed(logs::OperationLog& log, const QString& reason) {
    log.write(log_texts::fileName, log_texts::addressSetupFailed + reason);
    return common::failure(reason);
}

// Fills one address from the answer; fails with the log entry written when it is not there.
common::Result<void> takeMember(const JsonAnswer& answer, const QString& member, QString& target,
                                logs::OperationLog& log) {
    const common::Result<QString> value = answer.memberText(member);
    if (!value)
        return setupFailed(log, value.failure());
    target = common::trimText(value.value());
    return {};
}

} // namespace

common::Result<void> requestUploadAddresses(UploadAddresses& addresses, logs::OperationLog& log,
                                            http::HttpClient& client, const AddressService& service) {
    http::Request request;
    request.url = (service.origin + QStringLiteral("/cctvs/base")).toUtf8();
    request.headers = {{"Accept", request_headers::accept},
                       {"Accept-Charset", request_headers::acceptCharset},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
    // The key goes to the address service alone, and its answer only over a protected connection.
    request.originHeaders = {{"auth_key", service.authKey}};
    request.refuseDowngrade = true;
    const common::Result<http::Response> result = client.post(request);
    if (!result)
        return setupFailed(log, result.failure());
    // An answer other than 200 has never been logged; the status line still tells it.
    if (result->status != 200)
        return common::failure(result->statusLine);

    JsonAnswer answer;
    if (const auto parsed = answer.parse(decodeAnswerText(result->body, result->contentType)); !parsed)
        return setupFailed(log, parsed.failure());
    if (auto taken = takeMember(answer, baseUrlMember, addresses.baseUrl, log); !taken)
        return taken;
    return takeMember(answer, listUploadMember, addresses.listUploadUrl, log);
}

bool UploadAddresses::known() const {
    return !common::trimText(baseUrl).isEmpty() && !common::trimText(listUploadUrl).isEmpty();
}

} // namespace config
