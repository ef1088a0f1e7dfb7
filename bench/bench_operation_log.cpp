// Times one operation-log entry written into an empty log and into a log of 1,000,000 lines, and
// prints the ratio: near 1 means an entry costs the same whatever the log holds. The first entry of
// a run reads and rewrites the whole log once; it is timed and shown apart.

#include "bench_runs.h"
#include "recording_files.h"

#include "log/log_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <optional>

using namespace logs;

namespace {

constexpr int entries = 200;
const QString message =
    QStringLiteral("과거파일 삭제중 오류 : /srv/cctv/20261101/1234567890_1.mp4 : Permission denied");

struct LogMeasurement {
    qint64 firstNs = 0;
    qint64 medianNs = 0;
    qint64 fileSize = 0;
};

// A log folder whose log already holds `lines` entries, as the program writes them.
std::optional<LogMeasurement> measure(int lines) {
    BenchHome home;
    if (!home.dir.isValid() || !QDir().mkpath(home.paths.logFolder()))
        return std::nullopt;
    const QString path = home.paths.logFile(log_texts::fileName);
    const QByteArray line = (QStringLiteral("2026.11.01 10:00:00 : ") + message).toUtf8() + "\r\n";
    QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    bytes.reserve(bytes.size() + line.size() * lines);
    for (int i = 0; i < lines; ++i)
        bytes += line;
    if (lines > 0 && !writeBytes(path, bytes))
        return std::nullopt;

    bool failed = false;
    QObject::connect(&home.history, &common::History::lineAdded, [&failed] { failed = true; });
    QElapsedTimer timer;
    timer.start();
    home.log.write(log_texts::fileName, message);
    LogMeasurement measured;
    measured.firstNs = timer.nsecsElapsed();
    QList<qint64> times;
    for (int i = 0; i < entries; ++i) {
        timer.restart();
        home.log.write(log_texts::fileName, message);
        times.append(timer.nsecsElapsed());
    }
    measured.medianNs = bestAndMedian(times).medianNs;
    measured.fileSize = QFileInfo(path).size();
    const qint64 expectedSize = (lines > 0 ? bytes.size() : 3) + qint64(entries + 1) * line.size();
    if (failed || measured.fileSize != expectedSize)
        return std::nullopt;
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto empty = measure(0);
    const auto large = measure(1000000);
    if (!empty || !large) {
        std::fprintf(stderr, "the log came out wrong\n");
        return 1;
    }
    std::printf("write, median of %d entries after the first\n", entries);
    std::printf("  empty log:           %10.1f us\n", microseconds(empty->medianNs));
    std::printf("  1,000,000 lines:     %10.1f us  (%.0f MB)\n", microseconds(large->medianNs),
                double(large->fileSize) / 1e6);
    std::printf("  ratio 1,000,000 / empty: %.2f  (at most 2 holds)\n",
                double(large->medianNs) / double(empty->medianNs));
    std::printf("first entry of a run, whole log read and rewritten once: empty %.1f us, 1,000,000 lines "
                "%.1f ms\n",
                microseconds(empty->firstNs), milliseconds(large->firstNs));
    return 0;
}
