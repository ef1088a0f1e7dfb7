#pragma once

#include <QDateTime>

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
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // A clock nobody sets, in milliseconds: the wall clock is checked against it. Empty: the
    // system's (platform::millisecondsSinceBoot).
    std::function<qint64()> sinceBootMs;
    int clockStepToleranceMinutes = 5; // wall and boot clock may part by this much between two looks
    int clockDoubtHours = 24;          // after a step, nothing is deleted by age for this long
    int closeWaitMs = 5000;            // a close waits this long for the engine's thread to end
};

} // namespace common
