#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace recordings {

// The day a folder of the recordings root stands for: a name of eight digits that make a real
// date ("20261211"); nothing for any other name ("20261340", "2026121", "backup").
std::optional<QDate> dayOfFolderName(const QString& name);

// The oldest day the purge keeps: today and the retention - 1 days before it are kept.
QDate firstKeptDay(const QDate& today, qint32 retentionDays);

} // namespace recordings
