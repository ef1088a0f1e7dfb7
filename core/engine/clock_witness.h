#pragma once

#include "common/timings.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace engine {

// What the clocks said at the start of a pass.
struct ClockVerdict {
    bool inDoubt = false;
    QString news;         // what just put the clock in doubt, to be announced once; empty when nothing new
    QDate lastTrustedDay; // the day the clock was last found right; invalid when it never was
};

// Questions the wall clock before anything is deleted by its say. The servers are its best witnesses:
// every answer's Date says what time it is, and a station clock more than a few minutes off is in
// doubt from that answer on, until an answer agrees again. Without them, between two looks the clock
// must have moved as the boot clock did (a step keeps it in doubt for a while), and it must not stand
// before a day the station has already worked. The last time the clock was trusted, and a doubt not
// yet cleared, are kept in a file across restarts.
class ClockWitness {
public:
    // stateFile: where the last trusted time and an open doubt are kept; none when empty.
    ClockWitness(const common::Timings& timings, QString stateFile);

    // A server's answer, arriving now, said it was serverTime.
    void noteServerTime(const QDateTime& serverTime);

    // newestWorkedDay: the newest day that has a ledger, or the working day; invalid when none.
    ClockVerdict look(const QDate& newestWorkedDay);

private:
    struct Look {
        qint64 wallMs = 0;
        qint64 bootMs = 0;
    };
    void restore();
    void save() const;

    const common::Timings& m_timings;
    QString m_stateFile;
    std::optional<Look> m_lastLook;
    std::optional<qint64> m_stepSeenAtBootMs;
    bool m_behindWorkedDay = false;
    // The last server's time and the boot clock when it came: carried forward by the boot clock, it
    // says what time it is now, whatever the wall clock did since.
    struct ServerLook {
        qint64 serverMs = 0;
        qint64 bootMs = 0;
    };
    std::optional<ServerLook> m_serverLook;
    std::optional<qint64> m_offsetToldMs; // the offset last announced
    QDateTime m_lastTrusted;              // UTC
};

} // namespace engine
