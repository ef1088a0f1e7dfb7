// Times the catch-up scan of a work pass over 4 and over 40 kept days of 1,000 recordings each,
// every one of them already in its day's ledger, and prints the ratio: about 10 means the cost
// grows with the days kept and no faster. Nothing is sent, so no server is needed.

#include "recording_files.h"

#include "common/history.h"
#include "common/home_paths.h"
#include "common/timings.h"
#include "common/workstation_state.h"
#include "http/http_client.h"
#include "log/operation_log.h"
#include "recordings/upload_list_model.h"
#include "upload/catch_up.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace common;
using namespace logs;

namespace {

constexpr int repetitions = 5;
constexpr int recordingsPerDay = 1000;

struct Measurement {
    qint64 bestNs = 0;
    qint64 medianNs = 0;
};

// A recordings root of `days` day folders up to today, each holding recordingsPerDay recordings
// last written an hour ago, and each day's ledger naming them all as sent.
class BenchRoot {
public:
    explicit BenchRoot(int days) : m_days(days) {
        m_state.m_HomePath = m_paths.home();
        m_state.m_Save_Path = m_dir.filePath(QStringLiteral("recordings"));
        m_state.m_Del_Day = 40;
        m_state.CCTV_BaseURL = QStringLiteral("http://127.0.0.1:9");
    }

    bool create() {
        if (!m_dir.isValid() || !QDir().mkpath(m_paths.logFolder()))
            return false;
        const QDate today = m_timings.now().date();
        const QDateTime anHourAgo = m_timings.now().addSecs(-3600);
        for (int back = 0; back < m_days; ++back) {
            const QDate day = today.addDays(-back);
            const QString folder =
                m_state.m_Save_Path + QLatin1Char('/') + day.toString(QStringLiteral("yyyyMMdd"));
            if (!QDir().mkpath(folder))
                return false;
            QByteArray ledger;
            for (int i = 0; i < recordingsPerDay; ++i) {
                const QString name = QStringLiteral("%1_%2_cam1.mp4").arg(1000000000 + i).arg(back);
                if (!writeClip(folder + QLatin1Char('/') + name, anHourAgo))
                    return false;
                ledger += name.toUtf8() + "=1\r\n";
            }
            if (!writeBytes(m_paths.dayLedger(day), ledger))
                return false;
        }
        return true;
    }

    // Nanoseconds for one catch-up; nothing when it did not find every day sent.
    std::optional<qint64> catchUp() {
        upload::PassReport report;
        http::HttpClient client;
        // The working day lies after the folders, so every one of them is a day to catch up.
        const upload::UploadPassContext pass{m_state,
                                             m_paths,
                                             m_timings.now().date().addDays(1),
                                             m_list,
                                             m_log,
                                             m_history,
                                             m_timings,
                                             client,
                                             report,
                                             [] { return false; },
                                             {},
                                             {},
                                             {}};
        QElapsedTimer timer;
        timer.start();
        upload::CatchUp(pass, [] { return false; });
        const qint64 elapsed = timer.nsecsElapsed();
        if (report.unsent.size() != m_days || report.unsentTotal() != 0 || report.failures != 0)
            return std::nullopt;
        return elapsed;
    }

private:
    int m_days;
    QTemporaryDir m_dir;
    Timings m_timings;
    WorkstationState m_state;
    HomePaths m_paths{m_dir.filePath(QStringLiteral("home"))};
    History m_history{m_timings.now};
    OperationLog m_log{m_paths, m_history};
    recordings::UploadListModel m_list;
};

std::optional<Measurement> measure(int days) {
    BenchRoot root(days);
    if (!root.create()) {
        std::fprintf(stderr, "cannot lay out %d days of recordings\n", days);
        return std::nullopt;
    }
    QList<qint64> times;
    // The first run also warms the file system caches; it is not counted.
    for (int run = 0; run <= repetitions; ++run) {
        const auto elapsed = root.catchUp();
        if (!elapsed) {
            std::fprintf(stderr, "the catch-up over %d days found something to send\n", days);
            return std::nullopt;
        }
        if (run > 0)
            times.append(*elapsed);
    }
    std::sort(times.begin(), times.end());
    return Measurement{times.first(), times.at(times.size() / 2)};
}

double milliseconds(qint64 ns) {
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto few = measure(4);
    const auto many = measure(40);
    if (!few || !many)
        return 1;
    std::printf("CatchUp over days of %d recordings already sent, best and median of %d runs\n",
                recordingsPerDay, repetitions);
    std::printf("  4 days:  %9.2f ms  (median %9.2f ms)\n", milliseconds(few->bestNs),
                milliseconds(few->medianNs));
    std::printf("  40 days: %9.2f ms  (median %9.2f ms)\n", milliseconds(many->bestNs),
                milliseconds(many->medianNs));
    std::printf("  ratio 40 days / 4 days: %.1f  (about 10 grows with the days kept)\n",
                double(many->bestNs) / double(few->bestNs));
    return 0;
}
