// Times the search of the other days for an invoice number that no recording has (the whole walk):
// over 40 day folders of 1,000 recordings each, and over one such folder as the peer. The ratio
// says how the cost grows with the days kept (about 40 is linear); the 40-day figure itself must
// stay well under a second, since the operator waits for it.

#include "bench_runs.h"
#include "recording_files.h"

#include "recordings/parcel_search.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <optional>

namespace {

constexpr int days = 40;
constexpr int clipsPerDay = 1000;

// The recordings root of a engine that kept `days` days before today, each with its clips.
class BenchRoot {
public:
    bool create() {
        const QDateTime anHourAgo = m_home.timings.now().addSecs(-3600);
        for (int back = 1; back <= days; ++back) {
            const QString folder =
                m_home.state.recordingsRoot + QLatin1Char('/') +
                m_home.timings.now().date().addDays(-back).toString(QStringLiteral("yyyyMMdd"));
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
        m_home.state.retentionDays = daysSearched + 1; // today, which is listed, and the days before it
        QElapsedTimer timer;
        timer.start();
        const auto found = recordings::findInOtherDays(m_home.state, m_home.timings.now().date(),
                                                       QStringLiteral("9999-9999"), m_home.log,
                                                       m_home.timings, m_home.closing);
        const qint64 elapsed = timer.nsecsElapsed();
        if (found)
            return std::nullopt;
        return elapsed;
    }

private:
    BenchHome m_home;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchRoot root;
    if (!root.create()) {
        std::fprintf(stderr, "cannot lay out %d days of %d recordings\n", days, clipsPerDay);
        return 1;
    }
    const auto oneDay = measureRuns([&root] { return root.search(1); });
    const auto allDays = measureRuns([&root] { return root.search(days); });
    if (!oneDay || !allDays) {
        std::fprintf(stderr, "the search found an invoice number no recording has\n");
        return 1;
    }
    std::printf("findInOtherDays without a match, %d recordings a day, best of %d runs\n", clipsPerDay,
                repetitions);
    std::printf("  1 day:   %9.2f ms\n", milliseconds(oneDay->bestNs));
    std::printf("  %d days: %9.2f ms\n", days, milliseconds(allDays->bestNs));
    std::printf("  ratio %d days / 1 day: %.1f  (about %d is linear in the days)\n", days,
                double(allDays->bestNs) / double(oneDay->bestNs), days);
    return 0;
}
