#include "recordings/kept_days.h"

#include <QRegularExpression>

namespace recordings {

std::optional<QDate> dayOfFolderName(const QString& name) {
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    if (!eightDigits.match(name).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(name, QStringLiteral("yyyyMMdd"));
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

QDate firstKeptDay(const QDate& today, qint32 retentionDays) {
    return today.addDays(1 - qint64(retentionDays));
}

} // namespace recordings
