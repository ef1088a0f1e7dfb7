#include "upload/paced_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace upload {

void pacedWait(int ms) {
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(deadline.remainingTime(), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        // exec() comes back at once while the application is quitting; the wait ends with it.
        if (loop.exec() != 0)
            return;
    }
}

} // namespace upload
