#pragma once

#include "common/home_paths.h"
#include "common/result.h"
#include "http/proxy_setting.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace config {

inline constexpr qint32 defaultRetentionDays = 40;
// The free space kept for the recorder on the recordings volume, in MiB: about half a day of
// recording from a few cameras, and room to spare on the smallest disks stations have.
inline constexpr qint64 defaultMinFreeMb = 10240;

// What the settings file says.
struct Settings {
    QString recordingsRoot;
    qint32 retentionDays = defaultRetentionDays;
    common::Result<qint64> maxKbps = qint64(0); // a failure names the value that was not a cap
    QString metricsFile; // "metrics_file": where the station's figures go for the monitoring; empty: nowhere
    // "min_free_mb": the free-space floor; a failure names a value that was no floor (the default holds)
    common::Result<qint64> minFreeMb = defaultMinFreeMb;
    bool autoStart = false; // "auto_start=1": work starts by itself once the window shows
    // "proxy": a proxy's address, or "none" for none; absent or empty, the station's own settings
    // decide. "proxy_user" and "proxy_password": Basic sign-in, for a proxy that takes no other.
    http::ProxySetting proxy;
};

// The settings file's values: none when there is no file, a failure when it cannot be read.
common::Result<std::optional<Settings>> readSettings(const common::HomePaths& paths);

// A whole number of the settings as written: empty means whenEmpty; anything but decimal digits, or
// a number above largest, is a failure that names the key and the value.
common::Result<qint64> parseWholeNumber(const QString& key, const QString& text, qint64 whenEmpty,
                                        qint64 largest);

// True when the settings file asks for work to start by itself once the window is shown; any
// other value, or no readable file, is false.
bool autoStartRequested(const common::HomePaths& paths);

} // namespace config
