/*
 * Turns dates and times into texts with fixed Qt format patterns; HH is the 24-hour hour, so three
 * in the afternoon reads 15.
 */
#include "common/date_texts.h"

namespace common {

QString historyTimeText(const QDateTime& at) {
    return at.toString(QStringLiteral("HH:mm:ss"));
}

QString dayKey(const QDate& day) {
    return day.toString(QStringLiteral("yyyyMMdd"));
}

QString dateColumnText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString logEntryPrefix(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy.MM.dd HH:mm:ss : "));
}

} // namespace common
