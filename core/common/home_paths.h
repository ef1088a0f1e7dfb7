#pragma once

#include "common/date_texts.h"
#include "common/path_separator.h"

#include <QDate>
#include <QString>

namespace common {

// Where the engine keeps its files: the settings beside the program, the operation log and
// the day ledgers in its log folder. Paths are joined by plain concatenation, never normalised.
class HomePaths {
public:
    explicit HomePaths(QString home = {}) : m_home(std::move(home)) {}

    const QString& home() const { return m_home; }
    QString settingsFile() const { return m_home + separator + QStringLiteral("CCTV_Config.ini"); }
    QString logFolder() const { return m_home + separator + QStringLiteral("log"); }
    QString logFile(const QString& fileName) const { return logFolder() + separator + fileName; }
    // The day ledger: one "file name=1" line per recording of that day that reached the server.
    QString dayLedger(const QDate& day) const {
        return logFile(QStringLiteral("live_") + dayKey(day) + QStringLiteral(".log"));
    }
    // The last time the servers vouched for the station's clock, kept across restarts.
    QString clockState() const { return logFile(QStringLiteral("trusted_time.txt")); }
    // The program's own record of each upload of that day, beside its ledger.
    QString dayRecord(const QDate& day) const {
        return logFile(QStringLiteral("live_") + common::dayKey(day) + QStringLiteral(".sent"));
    }

private:
    QString m_home;
};

} // namespace common
