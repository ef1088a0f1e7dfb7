#pragma once

#include "common/workstation_state.h"
#include "http/http_client.h"
#include "log/operation_log.h"

#include <QByteArray>
#include <QString>

// Where the upload addresses come from.
struct AddressService {
    QString origin;     // e.g. "https://host:port", without a trailing "/"
    QByteArray authKey; // sent as the auth_key header
};

inline const QString settingsFileName = QStringLiteral("CCTV_Config.ini");
inline constexpr qint32 defaultRetentionDays = 40;

// Asks the address service for the two upload addresses and, on success, makes the program's
// folder the current directory and the home folder. True when all three were set.
bool FetchUploadAddresses(WorkstationState& state, OperationLog& log, http::HttpClient& client,
                          const AddressService& service);

// Reads the recordings root and the retention period from the settings file in the home folder;
// a missing or unreadable file changes nothing. True when the values were taken.
bool LoadSettings(WorkstationState& state, OperationLog& log);
