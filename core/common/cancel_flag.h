#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

namespace common {

// A flag one thread raises and another looks at, or waits on: raised once, it stays raised.
// Qt's wait condition times its wait by the clock the rest of the program reads, also when a soak
// speeds that clock up; the standard library's waits on one that nothing speeds up.
class CancelFlag {
public:
    void raise() {
        const QMutexLocker lock(&m_mutex);
        m_raised = true;
        m_changed.wakeAll();
    }

    bool raised() const {
        const QMutexLocker lock(&m_mutex);
        return m_raised;
    }

    // Sleeps ms milliseconds, without spinning, unless the flag is or gets raised; true when it was.
    bool waitFor(int ms) const {
        const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
        const QMutexLocker lock(&m_mutex);
        while (!m_raised && !deadline.hasExpired())
            m_changed.wait(&m_mutex, deadline);
        return m_raised;
    }

private:
    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    bool m_raised = false;
};

} // namespace common
