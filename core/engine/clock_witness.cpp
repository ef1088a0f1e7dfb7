#include "engine/clock_witness.h"

#include "common/date_texts.h"
#include "engine/engine_texts.h"
#include "platform/platform.h"

#include <QFile>
#include <QSaveFile>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace engine {

namespace {

const QByteArray kTrustedKey = QByteArrayLiteral("last_trusted=");
const QByteArray kDoubtKey = QByteArrayLiteral("in_doubt=");

} // namespace

ClockWitness::ClockWitness(const common::Timings& timings, QString stateFile)
    : m_timings(timings), m_stateFile(std::move(stateFile)) {
    restore();
}

void ClockWitness::noteServerTime(const QDateTime& serverTime) {
    m_serverLook = ServerLook{serverTime.toMSecsSinceEpoch(), platform::millisecondsSinceBoot(m_timings)};
}

ClockVerdict ClockWitness::look(const QDate& newestWorkedDay) {
    const QDateTime now = m_timings.now();
    const Look current{now.toMSecsSinceEpoch(), platform::millisecondsSinceBoot(m_timings)};
    const qint64 toleranceMs = qint64(m_timings.clockStepToleranceMinutes) * 60000;
    QString news;
    if (m_lastLook) {
        const qint64 stepMs = (current.wallMs - m_lastLook->wallMs) - (current.bootMs - m_lastLook->bootMs);
        if (std::llabs(stepMs) > toleranceMs) {
            m_stepSeenAtBootMs = current.bootMs;
            const qint64 minutes = std::llabs(stepMs) / 60000;
            news =
                (stepMs > 0 ? engine_texts::clockSteppedAhead : engine_texts::clockSteppedBack).arg(minutes);
        }
    }
    m_lastLook = current;

    // The station's clock less the servers', in milliseconds.
    std::optional<qint64> serverOffsetMs;
    if (m_serverLook)
        serverOffsetMs = current.wallMs - (m_serverLook->serverMs + current.bootMs - m_serverLook->bootMs);
    const bool serverDisagrees = serverOffsetMs && std::llabs(*serverOffsetMs) > toleranceMs;
    const bool serverAgrees = serverOffsetMs && !serverDisagrees;
    if (serverOffsetMs) {
        if (serverAgrees) {
            // The servers vouch for the clock: a step seen before no longer counts.
            m_stepSeenAtBootMs.reset();
            m_offsetToldMs.reset();
            m_lastTrusted = now.toUTC();
        } else if (!m_offsetToldMs || std::llabs(*m_offsetToldMs - *serverOffsetMs) > toleranceMs) {
            // Told once, and again when the offset moves on: a clock that creeps stays in the news.
            m_offsetToldMs = serverOffsetMs;
            const qint64 minutes = std::llabs(*serverOffsetMs) / 60000;
            news =
                (*serverOffsetMs > 0 ? engine_texts::clockAheadOfServers : engine_texts::clockBehindServers)
                    .arg(minutes);
        }
    }

    // A day worked ahead of a clock the servers vouch for was worked while the clock ran ahead.
    const bool behind = !serverAgrees && newestWorkedDay.isValid() && newestWorkedDay > now.date();
    if (behind && !m_behindWorkedDay && news.isEmpty())
        news = engine_texts::clockBeforeWorkedDay.arg(common::dateColumnText(now.date()),
                                                      common::dateColumnText(newestWorkedDay));
    m_behindWorkedDay = behind;
    const bool afterStep = m_stepSeenAtBootMs &&
                           current.bootMs - *m_stepSeenAtBootMs < qint64(m_timings.clockDoubtHours) * 3600000;
    if (!afterStep)
        m_stepSeenAtBootMs.reset();
    save();
    return {behind || afterStep || serverDisagrees, news,
            m_lastTrusted.isValid() ? m_lastTrusted.toLocalTime().date() : QDate()};
}

void ClockWitness::restore() {
    QFile file(m_stateFile);
    if (m_stateFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray value = line.trimmed();
        if (value.startsWith(kTrustedKey))
            m_lastTrusted =
                QDateTime::fromString(QString::fromLatin1(value.mid(kTrustedKey.size())), Qt::ISODate);
        // A step seen before the restart keeps its doubt, counted from this start, until the servers
        // agree or the doubt runs out.
        else if (value == kDoubtKey + '1')
            m_stepSeenAtBootMs = platform::millisecondsSinceBoot(m_timings);
    }
}

void ClockWitness::save() const {
    if (m_stateFile.isEmpty())
        return;
    const QByteArray text = kTrustedKey + m_lastTrusted.toString(Qt::ISODate).toLatin1() + "\r\n" +
                            kDoubtKey + (m_stepSeenAtBootMs ? "1" : "0") + "\r\n";
    QFile current(m_stateFile);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return;
    current.close();
    // Nothing else hangs on it: a state that cannot be kept only costs a doubt after a restart.
    QSaveFile file(m_stateFile);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
        static_cast<void>(file.commit());
}

} // namespace engine
