// Times the search of the other days for an invoice number that no recording has (the whole walk):
// over 40 day folders of 1,000 recordings each, and over one such folder as the peer. The ratio
// says how the cost grows with the days kept (about 40 is linear); the 40-day figure itself must
// stay well under a second, since the operator waits for it.

#include "recording_files.h"

#include "common/history.h"
#include "common/home_paths.h"
#include "common/timings.h"
#include "common/workstation_state.h"
#include "log/operation_log.h"
#include "recordings/parcel_search.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace common;
using namespace logs;
using namespace recordings;

namespace {

constexpr int repetitions = 5;
constexpr int days = 40;
constexpr int clipsPerDay = 1000;

// The recordings root of a workstation that kept `days` days before today, each with its clips.
class BenchRoot {
public:
    BenchRoot() { m_state.m_Save_Path = m_dir.filePath(QStringLiteral("recordings")); }

    bool create() {
        const QDateTime anHourAgo = m_timings.now().addSecs(-3600);
        for (int back = 1; back <= days; ++back) {
            const QString folder = m_state.m_Save_Path + QLatin1Char('/') +
                                   m_timings.now().date().addDays(-back).toString(QStringLiteral("yyyyMMdd"));
            if (!QDir().mkpath(folder))
                return false;
            for (int i = 0; i < clipsPerDay; ++i) {
                const QString name =
                    QStringLiteral("%1_%2.mp4").arg(1000000000 + back * clipsPerDay + i).arg(i % 4);
                if (!writeClip(folder + QLatin1Char('/') + name, anHourAgo))
                    return false;
            }
        }
        return true;
    }

    // Nanoseconds for one search through the given number of days; nothing when it found something.
    std::optional<qint64> search(int daysSearched) {
        m_state.m_Del_Day = daysSearched + 1; // today, which is listed, and the days before it
        QElapsedTimer timer;
        timer.start();
        const auto found =
            FindInOtherDays(m_state, m_timings.now().date(), QStringLiteral("9999-9999"), m_log, m_timings);
        const qint64 elapsed = timer.nsecsElapsed();
        if (found)
            return std::nullopt;
        return elapsed;
    }

private:
    QTemporaryDir m_dir;
    Timings m_timings;
    WorkstationState m_state;
    HomePaths m_paths{m_dir.filePath(QStringLiteral("home"))};
    History m_history{m_timings.now};
    OperationLog m_log{m_paths, m_history};
};

std::optional<qint64> best(BenchRoot& root, int daysSearched) {
    QList<qint64> times;
    // The first search also warms the file system caches; it is not counted.
    for (int run = 0; run <= repetitions; ++run) {
        const auto elapsed = root.search(daysSearched);
        if (!elapsed)
            return std::nullopt;
        if (run > 0)
            times.append(*elapsed);
    }
    return *std::min_element(times.cbegin(), times.cend());
}

double milliseconds(qint64 ns) {
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchRoot root;
    if (!root.create()) {
        std::fprintf(stderr, "cannot lay out %d days of %d recordings\n", days, clipsPerDay);
        return 1;
    }
    const auto oneDay = best(root, 1);
    const auto allDays = best(root, days);
    if (!oneDay || !allDays) {
        std::fprintf(stderr, "the search found an invoice number no recording has\n");
        return 1;
    }
    std::printf("FindInOtherDays without a match, %d recordings a day, best of %d runs\n", clipsPerDay,
                repetitions);
    std::printf("  1 day:   %9.2f ms\n", milliseconds(*oneDay));
    std::printf("  %d days: %9.2f ms\n", days, milliseconds(*allDays));
    std::printf("  ratio %d days / 1 day: %.1f  (about %d is linear in the days)\n", days,
                double(*allDays) / double(*oneDay), days);
    return 0;
}
