#pragma once

#include "common/cancel_flag.h"
#include "common/history.h"
#include "common/home_paths.h"
#include "common/timings.h"
#include "common/work_settings.h"
#include "log/operation_log.h"

#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

// What the benchmarks share: a run timed again and again after a warm-up, and a throwaway
// engine to run it on.

constexpr int repetitions = 5;

struct Measurement {
    qint64 bestNs = 0;
    qint64 medianNs = 0;
};

// The best and the median of the given times.
inline Measurement bestAndMedian(QList<qint64> times) {
    std::sort(times.begin(), times.end());
    return Measurement{times.first(), times.at(times.size() / 2)};
}

// Calls `run` (nanoseconds, or nothing when the run came out wrong) once more than `repetitions`:
// the first call also warms the file system caches and is not counted. Nothing as soon as a run
// comes out wrong.
template <typename Run> std::optional<Measurement> measureRuns(Run&& run) {
    QList<qint64> times;
    for (int call = 0; call <= repetitions; ++call) {
        const std::optional<qint64> elapsed = run();
        if (!elapsed)
            return std::nullopt;
        if (call > 0)
            times.append(*elapsed);
    }
    return bestAndMedian(times);
}

inline double milliseconds(qint64 ns) {
    return double(ns) / 1e6;
}

inline double microseconds(qint64 ns) {
    return double(ns) / 1e3;
}

// A engine in a temporary folder: its clock, its settings with the recordings root beside
// its home, and its operation log.
struct BenchHome {
    BenchHome() { state.recordingsRoot = dir.filePath(QStringLiteral("recordings")); }

    QTemporaryDir dir;
    common::Timings timings;
    common::WorkSettings state;
    common::HomePaths paths{dir.filePath(QStringLiteral("home"))};
    common::History history{timings.now};
    logs::OperationLog log{paths, history};
    common::CancelFlag closing; // never raised
};
