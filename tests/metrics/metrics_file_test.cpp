// The metrics file as the engine keeps it: replaced whole, written once for a burst of changes,
// and a folder that cannot be written costs a log line per reason, never the work.
#include "engine_fixture.h"

#include "metrics/metrics_file.h"
#include "metrics/metrics_texts.h"
#include "platform/platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace metrics;

namespace {

// The wall clock stands still and the monotonic clock moves only when the test moves it.
common::Timings stationTimings(const QDateTime& now, const qint64& bootMs) {
    common::Timings timings;
    timings.now = [now] { return now; };
    timings.sinceBootMs = [&bootMs] { return bootMs; };
    timings.metricsWriteIntervalMs = 200;
    return timings;
}

// A metrics file in a folder of its own, with figures the test changes and counts the writes of:
// the writer asks for the figures once per write.
class Station {
public:
    Station() { QDir(home.path()).mkpath(QStringLiteral("log")); }

    // The text a write of the figures gives while the monotonic clock stands where it started.
    QByteArray expectedText() const { return exposition(figures, {0, home.now()}); }

    QString path(const QString& name = QStringLiteral("cctv_upload.prom")) const {
        return exporterFolder.filePath(name);
    }
    QByteArray text() const { return readBytes(path()); }
    std::optional<quint64> fileIdentity() const {
        const auto stamp = platform::fileStamp(platform::nativePath(path()));
        return stamp ? std::optional<quint64>(stamp->inode) : std::nullopt;
    }
    QStringList folderEntries() const {
        return QDir(exporterFolder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QStringList logMessages() const { return home.logMessages(); }

    TestHome home;
    QTemporaryDir exporterFolder;
    common::HomePaths paths{home.path()};
    common::History history{[] { return QDateTime::currentDateTime(); }};
    logs::OperationLog log{paths, history};
    qint64 bootMs = 7000;
    common::Timings timings = stationTimings(home.now(), bootMs);
    Figures figures;
    int writes = 0;
    MetricsFile file{log, timings, [this] {
                         ++writes;
                         return figures;
                     }};
};

QByteArray uploadsLine(qint64 uploads) {
    return "\ncctv_upload_uploads_total " + QByteArray::number(uploads) + '\n';
}

} // namespace

class MetricsFileTest : public QObject {
    Q_OBJECT

private slots:
    // A scrape opens the file by name: it sees the old file or the new one, never one half written,
    // so each write puts a new file in its place, and the temporary one is gone afterwards.
    void replacedInOneStep() {
        Station station;
        station.file.setPath(station.path());
        QCOMPARE(station.text(), station.expectedText());
        const auto first = station.fileIdentity();
        QVERIFY(first);

        station.figures.uploads = 7;
        station.file.writeNow();
        QCOMPARE(station.text(), station.expectedText());
        QVERIFY(station.fileIdentity() != first);
        QCOMPARE(station.folderEntries(), QStringList{QStringLiteral("cctv_upload.prom")});
    }

    // A burst of changes, a whole pass of uploads within a second, is one write with the last figures;
    // the next write waits for the interval again.
    void changesGatheredIntoOneWrite() {
        Station station;
        station.file.setPath(station.path());
        QCOMPARE(station.writes, 1);

        QElapsedTimer clock;
        clock.start();
        for (int upload = 1; upload <= 50; ++upload) {
            station.figures.uploads = upload;
            station.file.figuresChanged();
        }
        QCOMPARE(station.writes, 1);
        QTRY_COMPARE(station.writes, 2);
        QVERIFY(clock.elapsed() >= station.timings.metricsWriteIntervalMs);
        QVERIFY(station.text().contains(uploadsLine(50)));

        const qint64 secondWrite = clock.elapsed();
        station.figures.uploads = 51;
        station.file.figuresChanged();
        QTRY_COMPARE(station.writes, 3);
        QVERIFY(clock.elapsed() - secondWrite >= station.timings.metricsWriteIntervalMs);
        QVERIFY(station.text().contains(uploadsLine(51)));

        // Nothing changed: nothing more is written.
        QTest::qWait(2 * station.timings.metricsWriteIntervalMs);
        QCOMPARE(station.writes, 3);
    }

    // While the program runs, the file is rewritten at a steady beat though no figure changes, with
    // the time it has run on the monotonic clock: a wall clock set back an hour does not hold that
    // figure still, and the oldest clip not sent is aged by the wall clock of each write.
    void beatRewritesOnTheMonotonicClock() {
        Station station;
        station.timings.metricsBeatMs = 50;
        station.figures.oldestUnsentLastWrite = station.home.now().addSecs(-7200);
        station.file.setPath(station.path());
        QVERIFY(station.text().contains("\ncctv_upload_uptime_seconds 0\n"));
        QVERIFY(station.text().contains("\ncctv_upload_oldest_unsent_clip_age_seconds 7200\n"));

        const QDateTime hourBefore = station.home.now().addSecs(-3600);
        station.timings.now = [hourBefore] { return hourBefore; };
        station.bootMs += 61500;
        QTRY_VERIFY(station.text().contains("\ncctv_upload_uptime_seconds 61\n"));
        QVERIFY(station.text().contains("\ncctv_upload_oldest_unsent_clip_age_seconds 3600\n"));
        const int writes = station.writes;
        QTRY_VERIFY(station.writes > writes + 1);
        QCOMPARE(station.folderEntries(), QStringList{QStringLiteral("cctv_upload.prom")});
    }

    // Stopping and closing write at once, with what a change still waiting would have written.
    void writeNowTakesInWaitingChange() {
        Station station;
        station.file.setPath(station.path());
        station.figures.working = true;
        station.file.figuresChanged();
        station.file.writeNow();
        QCOMPARE(station.writes, 2);
        QVERIFY(station.text().startsWith(station.expectedText()));
        QTest::qWait(2 * station.timings.metricsWriteIntervalMs);
        QCOMPARE(station.writes, 2);

        // Flushing writes only a change that is still waiting.
        station.file.flush();
        QCOMPARE(station.writes, 2);
        station.figures.uploads = 1;
        station.file.figuresChanged();
        station.file.flush();
        QCOMPARE(station.writes, 3);
        QVERIFY(station.text().contains(uploadsLine(1)));
    }

    // Without a path in the settings the program behaves as it always did: no file anywhere.
    void noPathNoFile() {
        Station station;
        station.file.setPath(QString());
        station.file.figuresChanged();
        station.file.writeNow();
        station.file.flush();
        QTest::qWait(2 * station.timings.metricsWriteIntervalMs);
        QCOMPARE(station.writes, 0);
        QVERIFY(station.folderEntries().isEmpty());
    }

    // A file the settings no longer name is taken away, so the monitoring does not read a station
    // frozen at the moment the setting changed.
    void fileMovesWithTheSetting() {
        Station station;
        station.file.setPath(station.path(QStringLiteral("first.prom")));
        station.file.setPath(station.path(QStringLiteral("second.prom")));
        QCOMPARE(station.folderEntries(), QStringList{QStringLiteral("second.prom")});
        QCOMPARE(readBytes(station.path(QStringLiteral("second.prom"))), station.expectedText());
        station.file.setPath(QString());
        QVERIFY(station.folderEntries().isEmpty());
    }

    // The same failure again and again is one log line, and the writer keeps trying: once the folder
    // is there, the file is, without waiting for a change of the figures.
    void failureLoggedOnceAndTriedAgain() {
        Station station;
        const QString missingFolder = station.exporterFolder.filePath(QStringLiteral("missing"));
        const QString path = missingFolder + QStringLiteral("/cctv_upload.prom");
        station.file.setPath(path);
        for (int change = 1; change <= 3; ++change) {
            station.figures.uploads = change;
            station.file.writeNow();
        }
        QTest::qWait(2 * station.timings.metricsWriteIntervalMs);
        QCOMPARE(station.logMessages().size(), 1);
        QVERIFY2(
            station.logMessages().at(0).startsWith(metrics_texts::saveFailed + path + QStringLiteral(" : ")),
            qPrintable(station.logMessages().at(0)));

        QVERIFY(QDir().mkpath(missingFolder));
        QTRY_COMPARE(readBytes(path), station.expectedText());
        QCOMPARE(station.logMessages().size(), 1);
        QCOMPARE(QDir(missingFolder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("cctv_upload.prom")});
    }

    // Another reason is another line.
    void eachReasonLogged() {
        Station station;
        const QString missingFolder =
            station.exporterFolder.filePath(QStringLiteral("missing/cctv_upload.prom"));
        const QString folderInPlace = station.path(QStringLiteral("folder.prom"));
        QVERIFY(QDir().mkpath(folderInPlace));
        station.file.setPath(missingFolder);
        station.file.setPath(folderInPlace);
        station.file.setPath(missingFolder);
        const QStringList messages = station.logMessages();
        QCOMPARE(messages.size(), 3);
        QVERIFY(messages.at(1).startsWith(metrics_texts::saveFailed + folderInPlace + QStringLiteral(" : ")));
        QCOMPARE(messages.at(2), messages.at(0));
    }
};

QTEST_GUILESS_MAIN(MetricsFileTest)
#include "metrics_file_test.moc"
