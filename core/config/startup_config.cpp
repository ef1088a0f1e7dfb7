#include "config/startup_config.h"

#include "common/text.h"
#include "config/ini_file.h"
#include "config/json_text.h"
#include "http/request_headers.h"
#include "log/log_texts.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace config {

namespace {

const QString settingsSection = QStringLiteral("CCTV");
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

common::Result<void> requestUploadAddresses(common::WorkstationState& state, logs::OperationLog& log,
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
    if (auto taken = takeMember(answer, baseUrlMember, state.baseUrl, log); !taken)
        return taken;
    return takeMember(answer, listUploadMember, state.listUploadUrl, log);
}

common::Result<std::optional<Settings>> readSettings(const logs::HomePaths& paths) {
    const QString path = paths.settingsFile();
    if (!QFileInfo::exists(path))
        return std::optional<Settings>();
    IniFile file;
    if (const auto loaded = file.load(path); !loaded)
        return common::failure(loaded.failure());
    Settings settings;
    settings.recordingsRoot = file.readString(settingsSection, QStringLiteral("save_dir"), QString());
    settings.retentionDays =
        file.readInteger(settingsSection, QStringLiteral("del_day"), defaultRetentionDays);
    const auto wholeNumber = [&file](const QString& key, qint64 whenEmpty, qint64 largest) {
        return parseWholeNumber(key, file.readString(settingsSection, key, QString()), whenEmpty, largest);
    };
    // Beyond these the figure in bytes would not fit a 64-bit counter; no link or disk is that large.
    settings.maxKbps = wholeNumber(QStringLiteral("max_kbps"), 0, std::numeric_limits<qint64>::max() / 1024);
    settings.metricsFile = file.readString(settingsSection, QStringLiteral("metrics_file"), QString());
    settings.minFreeMb = wholeNumber(QStringLiteral("min_free_mb"), defaultMinFreeMb,
                                     std::numeric_limits<qint64>::max() / (1024 * 1024));
    settings.autoStart =
        file.readString(settingsSection, QStringLiteral("auto_start"), QString()) == QLatin1String("1");
    return std::optional<Settings>(std::move(settings));
}

common::Result<qint64> parseWholeNumber(const QString& key, const QString& text, qint64 whenEmpty,
                                        qint64 largest) {
    if (text.isEmpty())
        return whenEmpty;
    const bool digitsOnly =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool fits = false;
    const qint64 value = text.toLongLong(&fits);
    if (!digitsOnly || !fits || value > largest)
        return common::failure(key + QLatin1Char('=') + text);
    return value;
}

bool autoStartRequested(const logs::HomePaths& paths) {
    const auto read = readSettings(paths);
    return read && read.value() && read.value()->autoStart;
}

} // namespace config
