#pragma once

#include <QObject>
#include <QTimer>

namespace engine {

// The work timer. Setting the interval or the enabled flag to the value it already has leaves a
// running countdown alone; a new interval restarts a running countdown; enabling starts one and
// disabling cancels it. Ticks arrive as events of the thread's loop.
class JobTimer : public QObject {
    Q_OBJECT
public:
    explicit JobTimer(QObject* parent = nullptr);

    int interval() const { return m_timer.interval(); }
    bool enabled() const { return m_timer.isActive(); }
    void setInterval(int ms);
    void setEnabled(bool enabled);

signals:
    void tick();

private:
    QTimer m_timer;
};

} // namespace engine
