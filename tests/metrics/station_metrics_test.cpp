// The station's figures as the fleet's monitoring gets them: the engine's metrics file after a
// work pass against servers on loopback, checked by promtool and served by the real node_exporter.
#include "engine_fixture.h"
#include "storage_server.h"
#include "test_clock.h"

#include "build_config.h"
#include "metrics/metrics_file.h"
#include "recordings/kept_days.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <thread>

using namespace engine;

namespace {

using Samples = QMap<QByteArray, double>;

// The samples of a metrics text by series (name and labels as written), values as numbers: the
// exporter gives large ones in exponent form.
Samples samples(const QByteArray& text) {
    Samples values;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype blank = line.lastIndexOf(' ');
        values.insert(line.left(blank), line.mid(blank + 1).toDouble());
    }
    return values;
}

QString tool(const QStringList& names) {
    for (const QString& name : names)
        if (const QString path = QStandardPaths::findExecutable(name); !path.isEmpty())
            return path;
    return {};
}

QString promtool() {
    return tool({QStringLiteral("promtool")});
}

QString nodeExporterProgram() {
    return tool({QStringLiteral("prometheus-node-exporter"), QStringLiteral("node_exporter")});
}

// What promtool's lint says of a metrics text: nothing, when all is well.
QByteArray promtoolLint(const QByteArray& text) {
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(promtool(), {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!check.waitForStarted())
        return "promtool did not start";
    check.write(text);
    check.closeWriteChannel();
    if (!check.waitForFinished(30000))
        return "promtool did not finish";
    const QByteArray output = check.readAll().trimmed();
    if (check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        return "exit code " + QByteArray::number(check.exitCode()) + ": " + output;
    return output;
}

// node_exporter with the text-file collector alone, reading one folder, on a free loopback port.
class NodeExporter {
public:
    explicit NodeExporter(const QString& folder) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // The free port may be taken between finding it and the exporter's start; another is tried.
        for (int attempt = 0; attempt < 5 && !m_ready; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                continue;
            m_port = probe.serverPort();
            probe.close();
            m_process.start(nodeExporterProgram(),
                            {QStringLiteral("--collector.disable-defaults"),
                             QStringLiteral("--collector.textfile"),
                             QStringLiteral("--collector.textfile.directory=") + folder,
                             QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_port)});
            if (!m_process.waitForStarted())
                continue;
            const QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired() && m_process.state() == QProcess::Running && !m_ready) {
                m_ready = !scrape().isEmpty();
                if (!m_ready)
                    m_process.waitForFinished(20);
            }
            if (!m_ready)
                stop();
        }
    }
    ~NodeExporter() { stop(); }

    bool isReady() const { return m_ready; }
    QByteArray output() { return m_process.readAll(); }

    // GET /metrics; empty when no answer came. Callable from any thread.
    QByteArray scrape() const {
        httplib::Client client("127.0.0.1", m_port);
        client.set_connection_timeout(2);
        const auto answer = client.Get("/metrics");
        return answer && answer->status == 200 ? QByteArray::fromStdString(answer->body) : QByteArray();
    }

private:
    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QProcess m_process;
    int m_port = 0;
    bool m_ready = false;
};

// The program's clock for a test: now, kept clear of midnight so that the day does not change while
// the clock moves on.
QDateTime testStart() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.time() > QTime(23, 58) ? now.addSecs(-180) : now;
}

} // namespace

class StationMetricsTest : public QObject {
    Q_OBJECT

private slots:
    // One pass with uploads that get through and some that fail, on the working day and on the oldest
    // day kept, which the next purge deletes: the file says what happened, promtool accepts it, and
    // node_exporter serves it without a scrape error. Stopping and closing say so at once.
    void figuresOfAWorkPass() {
        if (promtool().isEmpty() || nodeExporterProgram().isEmpty())
            QSKIP("promtool or prometheus-node-exporter is not installed (scripts/setup installs both)");
        const QDateTime start = testStart();
        TestClock clock(start);
        StorageServer storage;
        // Each request moves the clock a second on, so each moment in the file names its own event.
        storage.onUpload = [clock, start](int number, const QString&) mutable {
            clock.set(start.addSecs(number));
        };
        storage.statusFor = [](int number) { return number == 2 || number == 4 ? 503 : 200; };
        ReadyEngine ready(storage.baseUrl(), [&clock](EngineConfig& config) {
            clock.drive(config.timings);
            config.timings.startIntervalMs = 3600 * 1000; // the test runs the pass itself
            config.timings.metricsWriteIntervalMs = 50;
        });
        QVERIFY(ready.isReady());
        Engine& engine = *ready.engine;

        const qint64 sent =
            QFileInfo(ready.addRecording(QStringLiteral("1000000001_1.mp4"), QByteArray(1000, 'a'))).size() +
            QFileInfo(ready.addRecording(QStringLiteral("1000000003_1.mp4"), QByteArray(3000, 'c'))).size();
        const QDate oldestKept = recordings::firstKeptDay(ready.today(), 40);
        const QFileInfo failedToday(
            ready.addRecording(QStringLiteral("1000000002_1.mp4"), QByteArray(2000, 'b')));
        const QFileInfo failedOldest(
            ready.home.addRecording(oldestKept, QStringLiteral("1000000004_1.mp4"), QByteArray(4000, 'd')));
        const qint64 sentLater = failedToday.size() + failedOldest.size();
        const QDateTime oldestUnsent = std::min(failedToday.lastModified(), failedOldest.lastModified());

        QTemporaryDir textfiles;
        const QString metricsFile = textfiles.filePath(QStringLiteral("cctv_upload.prom"));
        ready.home.writeSettings("[CCTV]\nsave_dir=" + ready.home.recordingsRoot().toUtf8() +
                                 "\ndel_day=40\nmetrics_file=" + metricsFile.toUtf8() + "\n");
        engine.loadSettings();

        const QByteArray info = "cctv_upload_info{version=\"" + QByteArray(build_config::version) + "\"}";
        const double started = start.toSecsSinceEpoch();
        const double workingDay = ready.today().toString(QStringLiteral("yyyyMMdd")).toDouble();
        const Samples atStart{{"cctv_upload_working", 0},
                              {"cctv_upload_closed", 0},
                              {"cctv_upload_uptime_seconds", 0},
                              {"cctv_upload_clock_in_doubt", 0},
                              {"cctv_upload_clips_deleted_for_room_total", 0},
                              {"cctv_upload_unsent_clips_deleted_for_room_total", 0},
                              {"cctv_upload_bytes_deleted_for_room_total", 0},
                              {"cctv_upload_out_of_room", 0},
                              {"cctv_upload_uploads_total", 0},
                              {"cctv_upload_upload_failures_total", 0},
                              {"cctv_upload_bytes_total", 0},
                              {"cctv_upload_request_failures_total{kind=\"transport\"}", 0},
                              {"cctv_upload_request_failures_total{kind=\"tls\"}", 0},
                              {"cctv_upload_request_failures_total{kind=\"proxy\"}", 0},
                              {"cctv_upload_request_failures_total{kind=\"http_status\"}", 0},
                              {"cctv_upload_request_failures_total{kind=\"redirect\"}", 0},
                              {"cctv_upload_start_time_seconds", started},
                              {"cctv_upload_working_day", workingDay},
                              {info, 1}};
        QCOMPARE(samples(readBytes(metricsFile)), atStart);
        QCOMPARE(promtoolLint(readBytes(metricsFile)), QByteArray());

        engine.startWork();
        engine.runWorkPass();
        QCOMPARE(storage.uploads().size(), 4);
        // The pass changes these and adds the figures only a work pass knows; the rest stays.
        Samples afterPass = atStart;
        afterPass.insert(Samples{
            {"cctv_upload_working", 1},
            {"cctv_upload_uploads_total", 2},
            {"cctv_upload_upload_failures_total", 2},
            // The storage server's two 503 answers.
            {"cctv_upload_request_failures_total{kind=\"http_status\"}", 2},
            {"cctv_upload_bytes_total", double(sent)},
            {"cctv_upload_clips_pending", 2},
            {"cctv_upload_clips_at_risk", 1},
            {"cctv_upload_clips_kept_past_retention", 0},
            {"cctv_upload_oldest_unsent_clip_timestamp_seconds", double(oldestUnsent.toSecsSinceEpoch())},
            {"cctv_upload_oldest_unsent_clip_age_seconds", double(oldestUnsent.secsTo(start.addSecs(4)))},
            {"cctv_upload_last_success_timestamp_seconds", started + 3},
            {"cctv_upload_last_failure_timestamp_seconds", started + 4},
            {"cctv_upload_last_pass_timestamp_seconds", started + 4}});
        QTRY_COMPARE(samples(readBytes(metricsFile)), afterPass);
        QCOMPARE(promtoolLint(readBytes(metricsFile)), QByteArray());

        NodeExporter exporter(textfiles.path());
        QVERIFY2(exporter.isReady(), exporter.output().constData());
        const Samples served = samples(exporter.scrape());
        QCOMPARE(served.value("node_textfile_scrape_error", -1), 0.0);
        for (auto figure = afterPass.begin(); figure != afterPass.end(); ++figure)
            QVERIFY2(served.value(figure.key(), -1) == figure.value(), figure.key().constData());

        // The next pass sends the two that failed: the totals go on from the first pass's, the last
        // failure stays, and nothing is pending or at risk any more.
        storage.statusFor = {};
        engine.runWorkPass();
        QCOMPARE(storage.uploads().size(), 6);
        Samples afterSecondPass = afterPass;
        afterSecondPass["cctv_upload_uploads_total"] = 4;
        afterSecondPass["cctv_upload_bytes_total"] = double(sent + sentLater);
        afterSecondPass["cctv_upload_clips_pending"] = 0;
        afterSecondPass["cctv_upload_clips_at_risk"] = 0;
        afterSecondPass.remove("cctv_upload_oldest_unsent_clip_timestamp_seconds");
        afterSecondPass.remove("cctv_upload_oldest_unsent_clip_age_seconds");
        afterSecondPass["cctv_upload_last_success_timestamp_seconds"] = started + 6;
        afterSecondPass["cctv_upload_last_pass_timestamp_seconds"] = started + 6;
        QTRY_COMPARE(samples(readBytes(metricsFile)), afterSecondPass);

        // No waiting for the write interval: the file says at once that work stopped.
        engine.stopWork();
        QCOMPARE(samples(readBytes(metricsFile)).value("cctv_upload_working"), 0.0);
        engine.startWork();
        QTRY_COMPARE(samples(readBytes(metricsFile)).value("cctv_upload_working"), 1.0);
        engine.close();
        QCOMPARE(samples(readBytes(metricsFile)).value("cctv_upload_working"), 0.0);
        QCOMPARE(samples(readBytes(metricsFile)).value("cctv_upload_closed"), 1.0);
        QCOMPARE(QDir(textfiles.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"cctv_upload.prom"});
    }

    // An upload that takes long, as one held back by max_kbps does, ends neither a pass nor an upload
    // for its whole length: the file keeps its beat meanwhile, the time the program has run moving
    // on, so the monitoring does not take a working program for a hung one.
    void beatGoesOnDuringALongUpload() {
        std::atomic<qint64> bootMs = 0;
        QTemporaryDir textfiles;
        const QString metricsFile = textfiles.filePath(QStringLiteral("cctv_upload.prom"));
        StorageServer storage;
        QByteArray fileDuringUpload;
        // The answer waits until the file was rewritten twice with the monotonic clock a minute on.
        storage.onUpload = [&](int, const QString&) {
            for (const int minute : {1, 2}) {
                bootMs = minute * 60000;
                const QByteArray line =
                    "\ncctv_upload_uptime_seconds " + QByteArray::number(minute * 60) + '\n';
                const QDeadlineTimer deadline(2000);
                while (!readBytes(metricsFile).contains(line) && !deadline.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            fileDuringUpload = readBytes(metricsFile);
        };
        ReadyEngine ready(storage.baseUrl(), [&bootMs](EngineConfig& config) {
            config.timings.sinceBootMs = [&bootMs] { return bootMs.load(); };
            config.timings.startIntervalMs = 3600 * 1000; // the test runs the pass itself
            config.timings.metricsBeatMs = 50;
        });
        QVERIFY(ready.isReady());
        ready.addRecording(QStringLiteral("1000000001_1.mp4"), QByteArray(1000, 'a'));
        ready.home.writeSettings("[CCTV]\nsave_dir=" + ready.home.recordingsRoot().toUtf8() +
                                 "\nmetrics_file=" + metricsFile.toUtf8() + "\n");
        ready.engine->loadSettings();

        ready.engine->startWork();
        ready.engine->runWorkPass();
        QCOMPARE(storage.uploads().size(), 1);
        const Samples during = samples(fileDuringUpload);
        QCOMPARE(during.value("cctv_upload_uptime_seconds", -1), 120.0);
        QCOMPARE(during.value("cctv_upload_working", -1), 1.0);
        QVERIFY(!during.contains("cctv_upload_last_success_timestamp_seconds"));
        QVERIFY(!during.contains("cctv_upload_last_pass_timestamp_seconds"));
    }

    // node_exporter reading the folder while the file is replaced again and again finds the whole
    // file every time: no half-written file, no temporary file taken for another metrics file.
    void scrapesDuringRewritesFindWholeFile() {
        if (nodeExporterProgram().isEmpty())
            QSKIP("prometheus-node-exporter is not installed (scripts/setup installs it)");
        TestHome home;
        QDir(home.path()).mkpath(QStringLiteral("log"));
        common::HomePaths paths(home.path());
        common::History history([] { return QDateTime::currentDateTime(); });
        logs::OperationLog log(paths, history);
        common::Timings timings;
        metrics::Figures figures;
        figures.startedAt = QDateTime::currentDateTime();
        metrics::MetricsFile file(log, timings, [&figures] {
            ++figures.uploads;
            return figures;
        });
        QTemporaryDir textfiles;
        file.setPath(textfiles.filePath(QStringLiteral("cctv_upload.prom")));
        NodeExporter exporter(textfiles.path());
        QVERIFY2(exporter.isReady(), exporter.output().constData());

        // Both go on until each has done its share while the other was at it.
        std::atomic<bool> writing{true};
        std::atomic<int> scrapes{0};
        QList<int> faults;
        std::thread scraper([&] {
            while (writing) {
                const Samples served = samples(exporter.scrape());
                if (served.value("node_textfile_scrape_error", -1) != 0 ||
                    !served.contains("cctv_upload_uploads_total") ||
                    !served.contains("cctv_upload_start_time_seconds"))
                    faults.append(scrapes);
                ++scrapes;
            }
        });
        for (int writes = 0; writes < 200 || scrapes < 50; ++writes)
            file.writeNow();
        writing = false;
        scraper.join();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 of %2 scrapes without the whole file")
                                                  .arg(faults.size())
                                                  .arg(scrapes.load())));
        QCOMPARE(QDir(textfiles.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"cctv_upload.prom"});
        QVERIFY(home.logMessages().isEmpty());
    }

    // The settings are otherwise read once the address service answered; the metrics file does not
    // wait for it, so a station whose service is down shows as up and not working. A relative path
    // lies in the program's folder.
    void fileWithoutAddressService() {
        RecordingsHome home;
        home.writeSettings("[CCTV]\nsave_dir=" + home.recordingsRoot().toUtf8() +
                           "\nmetrics_file=textfiles/cctv_upload.prom\n");
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("textfiles")));
        Engine engine(home.config());
        engine.startUp();
        QVERIFY(!engine.addresses().known());
        const Samples figures = samples(home.readFile(QStringLiteral("textfiles/cctv_upload.prom")));
        QCOMPARE(figures.value("cctv_upload_working", -1), 0.0);
        QCOMPARE(figures.value("cctv_upload_start_time_seconds", -1), double(home.now().toSecsSinceEpoch()));
    }
};

QTEST_GUILESS_MAIN(StationMetricsTest)
#include "station_metrics_test.moc"
