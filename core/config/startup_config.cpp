/*
 * Reads the station's settings file into a Settings value, taking every key from the one "CCTV"
 * section through IniFile. readSettings tells a missing file, which gives an empty optional, from
 * an unreadable one, which gives a failure. del_day is parsed by parseIniInteger, the size keys by
 * parseWholeNumber, and the proxy keys by proxySetting. A bad cap or floor is kept as a failure
 * inside Settings, so the other values still count. autoStartRequested reads the whole file again
 * to answer its one question.
 */
#include "config/startup_config.h"

#include "common/text.h"
#include "config/ini_file.h"

#include <QFileInfo>

#include <limits>

namespace config {

namespace {

const QString settingsSection = QStringLiteral("CCTV");

// "none", in any letter case, forces a direct connection, and any other non-empty text names the
// proxy. An empty or missing key leaves the mode as ProxySetting starts it.
http::ProxySetting proxySetting(const IniFile& file) {
    const auto value = [&file](const char* key) {
        // Values are handed on as UTF-8 bytes, the form ProxySetting holds.
        return file.readString(settingsSection, QString::fromLatin1(key), QString()).toUtf8();
    };
    http::ProxySetting setting;
    setting.proxy = value("proxy");
    if (setting.proxy.compare("none", Qt::CaseInsensitive) == 0)
        setting.mode = http::ProxySetting::Mode::Direct;
    else if (!setting.proxy.isEmpty())
        setting.mode = http::ProxySetting::Mode::Named;
    setting.basicUser = value("proxy_user");
    setting.basicPassword = value("proxy_password");
    // A user without a password is cleared, so Basic sign-in is set only when both are given.
    if (setting.basicPassword.isEmpty())
        setting.basicUser.clear();
    return setting;
}

} // namespace

common::Result<std::optional<Settings>> readSettings(const common::HomePaths& paths) {
    const QString path = paths.settingsFile();
    // A missing file is not a failure: the result holds an empty optional, distinct from a failed
    // read.
    if (!QFileInfo::exists(path))
        return std::optional<Settings>();
    IniFile file;
    if (const auto loaded = file.load(path); !loaded)
        return common::failure(loaded.failure());
    Settings settings;
    settings.recordingsRoot = file.readString(settingsSection, QStringLiteral("save_dir"), QString());
    // Through parseIniInteger, "0x10" reads as 16 and unparsable text gives 40.
    settings.retentionDays =
        file.readInteger(settingsSection, QStringLiteral("del_day"), defaultRetentionDays);
    // These keys take plain decimal digits only. A failure is stored in the field rather than
    // returned, so one bad value spoils no other.
    const auto wholeNumber = [&file](const QString& key, qint64 whenEmpty, qint64 largest) {
        return parseWholeNumber(key, file.readString(settingsSection, key, QString()), whenEmpty, largest);
    };
    // Beyond these the figure in bytes would not fit a 64-bit counter; no link or disk is that large.
    settings.maxKbps = wholeNumber(QStringLiteral("max_kbps"), 0, std::numeric_limits<qint64>::max() / 1024);
    settings.metricsFile = file.readString(settingsSection, QStringLiteral("metrics_file"), QString());
    settings.minFreeMb = wholeNumber(QStringLiteral("min_free_mb"), defaultMinFreeMb,
                                     std::numeric_limits<qint64>::max() / (1024 * 1024));
    // Only exactly "1", after trimming and quote removal, turns it on; "true" or "yes" leave it
    // off.
    settings.autoStart =
        file.readString(settingsSection, QStringLiteral("auto_start"), QString()) == QLatin1String("1");
    settings.proxy = proxySetting(file);
    return std::optional<Settings>(std::move(settings));
}

common::Result<qint64> parseWholeNumber(const QString& key, const QString& text, qint64 whenEmpty,
                                        qint64 largest) {
    // A missing key reaches here as empty text, so it also gives whenEmpty.
    if (text.isEmpty())
        return whenEmpty;
    bool fits = false;
    const qint64 value = text.toLongLong(&fits);
    // toLongLong alone accepts a sign, so onlyDigits refuses "+5" and "-5". fits catches digits
    // beyond 64 bits. For max_kbps the largest is 9223372036854775807 / 1024 = 9007199254740991.
    if (!common::onlyDigits(text) || !fits || value > largest)
        return common::failure(key + QLatin1Char('=') + text);
    return value;
}

bool autoStartRequested(const common::HomePaths& paths) {
    const auto read = readSettings(paths);
    // False on a read failure, on a missing file, or on any auto_start value but "1".
    return read && read.value() && read.value()->autoStart;
}

} // namespace config
