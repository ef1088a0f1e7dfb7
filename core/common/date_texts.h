#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace common {

// The date and time texts the program shows and writes; all local time.
QString historyTimeText(const QDateTime& at); // "hh:mm:ss"
QString dayKey(const QDate& day);             // "yyyymmdd", names day folders and ledgers
QString dateColumnText(const QDate& day);     // "yyyy-mm-dd"
QString logEntryPrefix(const QDateTime& at);  // "yyyy.mm.dd hh:nn:ss : "

} // namespace common
