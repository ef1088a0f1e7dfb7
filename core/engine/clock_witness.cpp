#include "engine/clock_witness.h"

#include "common/date_texts.h"
#include "engine/engine_texts.h"
#include "platform/platform.h"

#include <cstdlib>

namespace engine {

ClockVerdict ClockWitness::look(const QDate& newestWorkedDay) {
    const QDateTime now = m_timings.now();
    const Look current{now.toMSecsSinceEpoch(), platform::millisecondsSinceBoot(m_timings)};
    QString news;
    if (m_lastLook) {
        const qint64 stepMs = (current.wallMs - m_lastLook->wallMs) - (current.bootMs - m_lastLook->bootMs);
        if (std::llabs(stepMs) > qint64(m_timings.clockStepToleranceMinutes) * 60000) {
            m_stepSeenAtBootMs = current.bootMs;
            const qint64 minutes = std::llabs(stepMs) / 60000;
            news =
                (stepMs > 0 ? engine_texts::clockSteppedAhead : engine_texts::clockSteppedBack).arg(minutes);
        }
    }
    m_lastLook = current;

    const bool behind = newestWorkedDay.isValid() && newestWorkedDay > now.date();
    if (behind && !m_behindWorkedDay && news.isEmpty())
        news = engine_texts::clockBeforeWorkedDay.arg(common::dateColumnText(now.date()),
                                                      common::dateColumnText(newestWorkedDay));
    m_behindWorkedDay = behind;
    const bool afterStep = m_stepSeenAtBootMs &&
                           current.bootMs - *m_stepSeenAtBootMs < qint64(m_timings.clockDoubtHours) * 3600000;
    return {behind || afterStep, news};
}

} // namespace engine
