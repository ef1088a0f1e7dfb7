#pragma once

#include "common/timings.h"

#include <QDate>
#include <QString>

#include <optional>

namespace engine {

// What the clocks said at the start of a pass.
struct ClockVerdict {
    bool inDoubt = false;
    QString news; // what just put the clock in doubt, to be announced once; empty when nothing new
};

// Questions the wall clock before anything is deleted by its say: between two looks it must have
// moved as the boot clock did (within a few minutes), and it must not stand before a day the station
// has already worked. A step keeps the clock in doubt for a while after it was seen; a day worked
// that lies ahead, for as long as it does.
class ClockWitness {
public:
    explicit ClockWitness(const common::Timings& timings) : m_timings(timings) {}

    // newestWorkedDay: the newest day that has a ledger, or the working day; invalid when none.
    ClockVerdict look(const QDate& newestWorkedDay);

private:
    struct Look {
        qint64 wallMs = 0;
        qint64 bootMs = 0;
    };
    const common::Timings& m_timings;
    std::optional<Look> m_lastLook;
    std::optional<qint64> m_stepSeenAtBootMs;
    bool m_behindWorkedDay = false;
};

} // namespace engine
