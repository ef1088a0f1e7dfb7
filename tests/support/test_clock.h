#pragma once

#include "common/timings.h"

#include <QDateTime>

#include <atomic>
#include <functional>
#include <memory>

// A clock the test sets and moves; the engine reads it as its "now". Time that passes
// (advanceSeconds) moves the boot clock along with it; set() is a step of the wall clock alone, as
// an operator or a time service makes one. It may be read from any thread.
class TestClock {
public:
    explicit TestClock(const QDateTime& at)
        : m_ms(std::make_shared<std::atomic<qint64>>(at.toMSecsSinceEpoch())),
          m_bootMs(std::make_shared<std::atomic<qint64>>(0)) {}

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(*m_ms); }
    void set(const QDateTime& at) { *m_ms = at.toMSecsSinceEpoch(); }
    void advanceSeconds(qint64 seconds) {
        *m_ms += seconds * 1000;
        *m_bootMs += seconds * 1000;
    }

    // Makes these the timings' wall and boot clocks.
    void drive(common::Timings& timings) const {
        timings.now = [ms = m_ms] { return QDateTime::fromMSecsSinceEpoch(*ms); };
        timings.sinceBootMs = [ms = m_bootMs] { return qint64(*ms); };
    }

private:
    std::shared_ptr<std::atomic<qint64>> m_ms;
    std::shared_ptr<std::atomic<qint64>> m_bootMs;
};
