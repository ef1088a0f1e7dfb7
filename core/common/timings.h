#pragma once

#include <QDateTime>
#include <QDeadlineTimer>

#include <functional>

namespace common {

// Every duration and the notion of "now" in one place, so tests can run a whole work cycle in
// milliseconds; the shipped program keeps these values.
struct Timings {
    int pacingMs = 3000;               // between two uploads
    int settleMinutes = 15;            // a file settles once more whole minutes have passed
    int startIntervalMs = 1000;        // first pass after Start
    int tickIntervalMs = 180000;       // between the end of a pass and the next
    long httpStepTimeoutSeconds = 30;  // connect, each send step, each wait for data
    int metricsWriteIntervalMs = 1000; // changes within it reach the metrics file in one write
    int metricsBeatMs = 60000;         // the metrics file is rewritten at least this often, changed or not
    // Milliseconds on the monotonic clock, which no setting of the wall clock moves.
    std::function<qint64()> monotonicMs = [] { return QDeadlineTimer::current().deadline(); };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

} // namespace common
