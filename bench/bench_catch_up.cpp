// Times the catch-up scan of a work pass over 4 and over 40 kept days of 1,000 recordings each,
// every one of them already in its day's ledger, and prints the ratio: about 10 means the cost
// grows with the days kept and no faster. Nothing is sent, so no server is needed.

#include "bench_runs.h"
#include "recording_files.h"

#include "http/http_client.h"
#include "recordings/upload_list_model.h"
#include "upload/catch_up.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <optional>

namespace {

constexpr int recordingsPerDay = 1000;

// A recordings root of `days` day folders up to today, each holding recordingsPerDay recordings
// last written an hour ago, and each day's ledger naming them all as sent.
class BenchRoot {
public:
    explicit BenchRoot(int days) : m_days(days) {
        m_home.state.retentionDays = 40;
        m_home.state.baseUrl = QStringLiteral("http://127.0.0.1:9");
    }

    bool create() {
        if (!m_home.dir.isValid() || !QDir().mkpath(m_home.paths.logFolder()))
            return false;
        const QDate today = m_home.timings.now().date();
        const QDateTime anHourAgo = m_home.timings.now().addSecs(-3600);
        for (int back = 0; back < m_days; ++back) {
            const QDate day = today.addDays(-back);
            const QString folder =
                m_home.state.recordingsRoot + QLatin1Char('/') + day.toString(QStringLiteral("yyyyMMdd"));
            if (!QDir().mkpath(folder))
                return false;
            QByteArray ledger;
            for (int i = 0; i < recordingsPerDay; ++i) {
                const QString name = QStringLiteral("%1_%2_cam1.mp4").arg(1000000000 + i).arg(back);
                if (!writeClip(folder + QLatin1Char('/') + name, anHourAgo))
                    return false;
                ledger += name.toUtf8() + "=1\r\n";
            }
            if (!writeBytes(m_home.paths.dayLedger(day), ledger))
                return false;
        }
        return true;
    }

    // Nanoseconds for one catch-up; nothing when it did not find every day sent.
    std::optional<qint64> catchUp() {
        upload::PassReport report;
        http::HttpClient client;
        // The working day lies after the folders, so every one of them is a day to catch up.
        const upload::UploadPassContext pass{m_home.state,
                                             m_home.paths,
                                             m_home.timings.now().date().addDays(1),
                                             m_list,
                                             m_home.log,
                                             m_home.history,
                                             m_home.timings,
                                             client,
                                             report,
                                             [] { return false; },
                                             {},
                                             {},
                                             {},
                                             {}};
        QElapsedTimer timer;
        timer.start();
        upload::catchUp(pass, [] { return false; });
        const qint64 elapsed = timer.nsecsElapsed();
        if (report.unsent.size() != m_days || report.unsentTotal() != 0 || report.failures != 0)
            return std::nullopt;
        return elapsed;
    }

private:
    int m_days;
    BenchHome m_home;
    recordings::UploadListModel m_list;
};

std::optional<Measurement> measure(int days) {
    BenchRoot root(days);
    if (!root.create()) {
        std::fprintf(stderr, "cannot lay out %d days of recordings\n", days);
        return std::nullopt;
    }
    const auto measured = measureRuns([&root] { return root.catchUp(); });
    if (!measured)
        std::fprintf(stderr, "the catch-up over %d days found something to send\n", days);
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto few = measure(4);
    const auto many = measure(40);
    if (!few || !many)
        return 1;
    std::printf("catchUp over days of %d recordings already sent, best and median of %d runs\n",
                recordingsPerDay, repetitions);
    std::printf("  4 days:  %9.2f ms  (median %9.2f ms)\n", milliseconds(few->bestNs),
                milliseconds(few->medianNs));
    std::printf("  40 days: %9.2f ms  (median %9.2f ms)\n", milliseconds(many->bestNs),
                milliseconds(many->medianNs));
    std::printf("  ratio 40 days / 4 days: %.1f  (about 10 grows with the days kept)\n",
                double(many->bestNs) / double(few->bestNs));
    return 0;
}
