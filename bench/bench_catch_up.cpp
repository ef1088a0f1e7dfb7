// Times the purge and catch-up of a work pass over 40 days and over a year of day folders, 1,000
// recordings a day, all in their day's ledger but one recording every 30 days, and prints the
// ratio. Days found fully sent are not listed again while their folder and ledger stay as they
// were, so after the first pass a year costs about what 40 days do. The few recordings not sent go
// to a port that refuses them at once.

#include "bench_runs.h"
#include "recording_files.h"

#include "http/http_client.h"
#include "recordings/purge.h"
#include "upload/catch_up.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <optional>

namespace {

constexpr int recordingsPerDay = 1000;
constexpr int daysPerUnsent = 30;

// A recordings root of `days` day folders up to today, each holding recordingsPerDay recordings
// last written an hour ago, each day's ledger naming them all as sent but one every daysPerUnsent
// days.
class BenchRoot {
public:
    BenchRoot(int days, int retentionDays) : m_days(days) {
        m_home.state.retentionDays = retentionDays;
        m_home.timings.pacingMs = 0;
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
                if (i > 0 || back % daysPerUnsent != 0)
                    ledger += name.toUtf8() + "=1\r\n";
            }
            if (!writeBytes(m_home.paths.dayLedger(day), ledger))
                return false;
        }
        return true;
    }

    int unsentExpected() const { return (m_days + daysPerUnsent - 1) / daysPerUnsent; }

    // Nanoseconds for one pass's purge and catch-up; nothing when it did not find what was laid out.
    std::optional<qint64> pass() {
        upload::PassReport report;
        http::HttpClient client;
        // The working day lies after the folders, so every one of them is a day to catch up.
        const upload::UploadPassContext pass{m_home.state,   QStringLiteral("http://127.0.0.1:9"),
                                             m_home.paths,   m_home.timings.now().date().addDays(1),
                                             m_home.log,     m_home.history,
                                             m_home.timings, client,
                                             m_closing,      m_events,
                                             report};
        QElapsedTimer timer;
        timer.start();
        recordings::purgeOldDays(m_home.state, m_home.paths, m_home.log, m_home.timings, m_home.closing);
        upload::catchUp(
            pass, [] { return false; }, m_sentDays);
        const qint64 elapsed = timer.nsecsElapsed();
        if (report.unsent.size() != m_days || report.unsentTotal() != unsentExpected())
            return std::nullopt;
        return elapsed;
    }

private:
    int m_days;
    BenchHome m_home;
    // Nobody watches the pass.
    struct Unwatched : upload::PassEvents {
        void aboutToSend(int, int) override {}
        void sending(qint64, qint64) override {}
        void clipDone(const upload::ClipOutcome&) override {}
        void ledgerSaveTried(bool) override {}
    } m_events;
    common::CancelFlag m_closing;
    upload::SentDays m_sentDays;
};

struct PassTimes {
    qint64 firstNs = 0; // the first pass after a start: every day is listed
    Measurement later;  // the passes after it
};

std::optional<PassTimes> measure(int days, int retentionDays) {
    BenchRoot root(days, retentionDays);
    if (!root.create()) {
        std::fprintf(stderr, "cannot lay out %d days of recordings\n", days);
        return std::nullopt;
    }
    const std::optional<qint64> first = root.pass();
    const auto later = first ? measureRuns([&root] { return root.pass(); }) : std::nullopt;
    if (!later) {
        std::fprintf(stderr, "the pass over %d days did not find what was laid out\n", days);
        return std::nullopt;
    }
    return PassTimes{*first, *later};
}

void print(const char* what, const PassTimes& times) {
    std::printf("  %s first pass %9.2f ms, later passes best %9.2f ms (median %9.2f ms)\n", what,
                milliseconds(times.firstNs), milliseconds(times.later.bestNs),
                milliseconds(times.later.medianNs));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto forty = measure(40, 40);
    // A retention above a year keeps every folder: the whole year is caught up each pass.
    const auto year = measure(365, 400);
    if (!forty || !year)
        return 1;
    std::printf("purge and catch-up over days of %d recordings, all sent but one every %d days\n",
                recordingsPerDay, daysPerUnsent);
    print("40 days: ", *forty);
    print("365 days:", *year);
    std::printf("  ratio 365 days / 40 days, first pass: %.1f (grows with the days)\n",
                double(year->firstNs) / double(forty->firstNs));
    std::printf("  ratio 365 days / 40 days, later passes: %.1f (about the days not sent: 13 / 2)\n",
                double(year->later.bestNs) / double(forty->later.bestNs));
    return 0;
}
