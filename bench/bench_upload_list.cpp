// Times the listing of a day (listDayClips, then markFromLedger) for a day folder of
// 1,000 and of 10,000 settled recordings, each with a ledger of as many lines, and prints the ratio:
// about 10 means the cost grows linearly with the day, about 100 that it grows with its square.

#include "bench_runs.h"
#include "recording_files.h"

#include "recordings/day_listing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace recordings;

namespace {

// One working day on disk: `count` recordings last written an hour ago, and a ledger naming each of
// them, every other one as sent.
class BenchDay {
public:
    explicit BenchDay(int count) : m_count(count), m_day(m_home.timings.now().date()) {}

    bool create() {
        const QString folder =
            m_home.state.recordingsRoot + QLatin1Char('/') + m_day.toString(QStringLiteral("yyyyMMdd"));
        if (!m_home.dir.isValid() || !QDir().mkpath(folder) || !QDir().mkpath(m_home.paths.logFolder()))
            return false;
        const QDateTime anHourAgo = m_home.timings.now().addSecs(-3600);
        QByteArray ledger;
        for (int i = 0; i < m_count; ++i) {
            const QString name =
                QStringLiteral("%1_%2_cam1.mp4").arg(1000000000 + i).arg(i % 24, 2, 10, QLatin1Char('0'));
            if (!writeClip(folder + QLatin1Char('/') + name, anHourAgo))
                return false;
            ledger += name.toUtf8() + (i % 2 == 0 ? "=1\r\n" : "=0\r\n");
        }
        return writeBytes(m_home.paths.dayLedger(m_day), ledger);
    }

    // Nanoseconds for one rebuild; nothing when the list came out wrong.
    std::optional<qint64> rebuild() {
        QElapsedTimer timer;
        timer.start();
        ListedClips clips = listDayClips(m_home.state, m_day, m_home.log, m_home.timings, m_home.closing);
        markFromLedger(m_home.state, m_home.paths, m_day, clips, m_home.log);
        const qint64 elapsed = timer.nsecsElapsed();
        const auto sent =
            std::count_if(clips.cbegin(), clips.cend(), [](const ListedClip& clip) { return clip.sent; });
        if (clips.size() != m_count || sent != (m_count + 1) / 2)
            return std::nullopt;
        return elapsed;
    }

private:
    int m_count;
    BenchHome m_home;
    QDate m_day;
};

std::optional<Measurement> measure(int count) {
    BenchDay day(count);
    if (!day.create()) {
        std::fprintf(stderr, "cannot lay out a day of %d recordings\n", count);
        return std::nullopt;
    }
    const auto measured = measureRuns([&day] { return day.rebuild(); });
    if (!measured)
        std::fprintf(stderr, "the list of %d recordings came out wrong\n", count);
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto small = measure(1000);
    const auto large = measure(10000);
    if (!small || !large)
        return 1;
    std::printf("listDayClips + markFromLedger, best and median of %d runs\n", repetitions);
    std::printf("  1,000 files:  %9.2f ms  (median %9.2f ms)\n", milliseconds(small->bestNs),
                milliseconds(small->medianNs));
    std::printf("  10,000 files: %9.2f ms  (median %9.2f ms)\n", milliseconds(large->bestNs),
                milliseconds(large->medianNs));
    std::printf("  ratio 10,000 / 1,000: %.1f  (about 10 is linear, about 100 quadratic)\n",
                double(large->bestNs) / double(small->bestNs));
    return 0;
}
