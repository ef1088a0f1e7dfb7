#pragma once

#include "common/result.h"
#include "http/http_client.h"
#include "log/operation_log.h"

#include <QByteArray>
#include <QString>

namespace config {

// Where the upload addresses come from.
struct AddressService {
    QString origin;     // e.g. "https://host:port", without a trailing "/"
    QByteArray authKey; // sent as the auth_key header
};

// The addresses the address service hands out.
struct UploadAddresses {
    QString baseUrl;       // the storage server's base address ("CCTV_BaseURL_New")
    QString listUploadUrl; // "CCTV_List_Upload_New": must be known for work to start; used for nothing else

    // Both are there: work may start.
    bool known() const;
};

// Asks the address service for the two upload addresses. Fails, with the reason, unless both were
// set; a member the answer had is taken even when the other is missing.
common::Result<void> requestUploadAddresses(UploadAddresses& addresses, logs::OperationLog& log,
                                            http::HttpClient& client, const AddressService& service);

} // namespace config
