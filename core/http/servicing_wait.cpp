/*
 * Runs the transfer on a worker thread while a local event loop keeps this thread's events going.
 * A timer reads the bytes sent and reports only changes, on this thread. The worker ends the loop
 * with a queued quit once run returns, and the shared abort flag stops a transfer the loop
 * outlived.
 */
#include "http/servicing_wait.h"

#include "http/transfer.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <thread>

namespace http {
namespace {

constexpr std::chrono::milliseconds kProgressInterval{100};

} // namespace

common::Result<void> runServicingEvents(Transfer& transfer, std::atomic<bool>& abort,
                                        const ProgressFunction& progress) {
    QEventLoop loop;
    std::atomic<bool> finished{false};
    common::Result<void> result;

    qint64 reported = -1;
    QTimer progressTimer;
    progressTimer.setInterval(kProgressInterval);
    QObject::connect(&progressTimer, &QTimer::timeout, [&] {
        if (const qint64 sent = transfer.bodySent(); sent != reported) {
            reported = sent;
            progress(sent, transfer.bodySize());
        }
    });
    {
        // The jthread joins at the end of this scope, so result is complete before it is read.
        const std::jthread worker([&] {
            result = transfer.run(abort);
            finished = true;
            // Queued, so quit runs on the loop's thread; one posted before exec starts still ends
            // it.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (progress)
            progressTimer.start();
        loop.exec();
        // The loop also ends when the application quits; the transfer must not outlive post().
        if (!finished)
            abort = true;
    }
    progressTimer.stop();
    if (progress)
        progress(transfer.bodySent(), transfer.bodySize());
    return result;
}

} // namespace http
