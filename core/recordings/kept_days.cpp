/*
 * Maps day-folder names to dates and finds the first day of the retention window.
 */
#include "recordings/kept_days.h"

#include "common/text.h"

namespace recordings {

std::optional<QDate> dayOfFolderName(const QString& name) {
    if (name.size() != 8 || !common::onlyDigits(name))
        return std::nullopt;
    const QDate day = QDate::fromString(name, QStringLiteral("yyyyMMdd"));
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

QDate firstKeptDay(const QDate& today, qint32 retentionDays) {
    // Retention 7 on the 10th gives the 4th; qint64 keeps 1 - retention from overflowing.
    return today.addDays(1 - qint64(retentionDays));
}

} // namespace recordings
