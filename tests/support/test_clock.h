#pragma once

#include <QDateTime>

#include <atomic>
#include <functional>
#include <memory>

// A clock the test sets and moves; the workstation reads it as its "now". It may be read from
// any thread.
class TestClock {
public:
    explicit TestClock(const QDateTime& at)
        : m_ms(std::make_shared<std::atomic<qint64>>(at.toMSecsSinceEpoch())) {}

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(*m_ms); }
    void set(const QDateTime& at) { *m_ms = at.toMSecsSinceEpoch(); }
    void advanceSeconds(qint64 seconds) { *m_ms += seconds * 1000; }

    std::function<QDateTime()> function() const {
        return [ms = m_ms] { return QDateTime::fromMSecsSinceEpoch(*ms); };
    }

private:
    std::shared_ptr<std::atomic<qint64>> m_ms;
};
