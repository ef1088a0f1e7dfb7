/*
 * Wraps a precise QTimer so that setting an unchanged interval or flag leaves a running countdown
 * alone; each timeout is passed on as tick.
 */
#include "engine/job_timer.h"

namespace engine {

JobTimer::JobTimer(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &JobTimer::tick);
}

void JobTimer::setInterval(int ms) {
    if (ms != m_timer.interval())
        m_timer.setInterval(ms); // restarts the countdown of a running timer
}

void JobTimer::setEnabled(bool enabled) {
    // Returns early because starting an active QTimer again would restart its countdown.
    if (enabled == m_timer.isActive())
        return;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

} // namespace engine
