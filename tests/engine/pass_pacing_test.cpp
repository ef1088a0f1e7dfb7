// When the passes come, so that a fleet does not move in step: an automatic start's own offset, the
// back-off after failing passes, a server's Retry-After, and the status line's next try, against a
// real storage server on loopback.
#include "engine_fixture.h"
#include "storage_server.h"

#include "engine/pass_pacing.h"

#include <QTest>
#include <QTimeZone>

#include <set>

using namespace engine;

class PassPacingTest : public QObject {
    Q_OBJECT

    static common::Timings shortTimings() {
        common::Timings timings;
        timings.tickIntervalMs = 1000;
        timings.retryBackoffMaxMs = 15000;
        timings.autoStartSpreadMs = 60000;
        timings.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc()); };
        return timings;
    }

private slots:
    void retryAfter_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<std::optional<qint64>>("seconds");
        QTest::newRow("seconds") << QByteArray("120") << std::optional<qint64>(120);
        QTest::newRow("now") << QByteArray("0") << std::optional<qint64>(0);
        QTest::newRow("negative") << QByteArray("-5") << std::optional<qint64>();
        QTest::newRow("date ahead") << QByteArray("Mon, 14 Dec 2026 09:01:30 GMT")
                                    << std::optional<qint64>(90);
        QTest::newRow("date gone by")
            << QByteArray("Mon, 14 Dec 2026 08:00:00 GMT") << std::optional<qint64>(0);
        QTest::newRow("words") << QByteArray("soon") << std::optional<qint64>();
        QTest::newRow("empty") << QByteArray() << std::optional<qint64>();
    }
    void retryAfter() {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<qint64>, seconds);
        QCOMPARE(retryAfterSeconds(value, shortTimings().now()), seconds);
    }

    // Each failing pass doubles the wait, jittered within its upper half, up to the bound; one that
    // sent something, or had nothing to send, goes back to the fixed interval.
    void backOff() {
        const common::Timings timings = shortTimings();
        PassPacing pacing(timings);
        const QList<QPair<int, int>> expected{
            {1000, 2000}, {2000, 4000}, {4000, 8000}, {7500, 15000}, {7500, 15000}};
        for (const auto& [low, high] : expected) {
            const int wait = pacing.afterPass(false, true, 0, {});
            QVERIFY2(wait >= low && wait <= high, qPrintable(QString::number(wait)));
            QVERIFY(pacing.backingOff());
        }
        QCOMPARE(pacing.afterPass(true, true, 0, {}), 1000);
        QVERIFY(!pacing.backingOff());
        QVERIFY(pacing.afterPass(false, true, 0, {}) <= 2000);
        QCOMPARE(pacing.afterPass(false, false, 0, {}), 1000);
        QVERIFY(!pacing.backingOff());
    }

    // Stations failing together do not come back together.
    void jitterSpreadsTheTries() {
        const common::Timings timings = shortTimings();
        std::set<int> waits;
        for (int station = 0; station < 20; ++station) {
            PassPacing pacing(timings);
            pacing.afterPass(false, true, 0, {});
            waits.insert(pacing.afterPass(false, true, 0, {}));
        }
        QVERIFY(waits.size() > 1);
    }

    void serverAsksToWait_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("503, seconds") << 503 << QByteArray("5") << 5000 << 5000;
        QTest::newRow("429, seconds") << 429 << QByteArray("6") << 6000 << 6000;
        QTest::newRow("503, a date") << 503 << QByteArray("Mon, 14 Dec 2026 09:00:09 GMT") << 9000 << 9000;
        QTest::newRow("beyond the bound") << 503 << QByteArray("3600") << 15000 << 15000;
        QTest::newRow("shorter than the back-off") << 503 << QByteArray("0") << 1000 << 2000;
        QTest::newRow("500 is not asked to wait") << 500 << QByteArray("10") << 1000 << 2000;
        QTest::newRow("unreadable") << 503 << QByteArray("later") << 1000 << 2000;
    }
    void serverAsksToWait() {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, low);
        QFETCH(int, high);
        const common::Timings timings = shortTimings();
        PassPacing pacing(timings);
        const int wait = pacing.afterPass(false, true, status, retryAfter);
        QVERIFY2(wait >= low && wait <= high, qPrintable(QString::number(wait)));
    }

    // A start at boot waits this station's own offset within the spread; Start pressed by the
    // operator goes at once.
    void automaticStartWaitsItsOffset() {
        StorageServer storage;
        std::set<int> offsets;
        for (int station = 0; station < 5; ++station) {
            TestAddressService service(storage.baseUrl());
            RecordingsHome home;
            home.writeSettings("[CCTV]\nsave_dir=" + home.recordingsRoot().toUtf8() + "\nauto_start=1\n");
            EngineConfig config = home.config();
            service.configure(config);
            config.timings.startIntervalMs = 3600 * 1000; // nothing runs while the test looks
            config.timings.autoStartSpreadMs = 60000;
            Engine engine(config);
            engine.startUp();
            QVERIFY(engine.working());
            QVERIFY(engine.jobTimer().enabled());
            QVERIFY(engine.jobTimer().interval() < 60000);
            offsets.insert(engine.jobTimer().interval());
            engine.stopWork();
            engine.startWork();
            QCOMPARE(engine.jobTimer().interval(), 3600 * 1000);
        }
        QVERIFY(offsets.size() > 1);
    }

    // A pass the server answered 503 with Retry-After waits that long and says so in the status;
    // the first pass that sends goes back to the fixed interval.
    void retryAfterFromTheServer() {
        StorageServer storage;
        storage.statusFor = [](int) { return 503; };
        storage.retryAfter = "7";
        ReadyEngine ready(storage.baseUrl(), [](EngineConfig& config) {
            config.timings.startIntervalMs = 3600 * 1000; // the test runs the passes itself
            config.timings.tickIntervalMs = 1000;
            config.timings.retryBackoffMaxMs = 15000;
            config.timings.pacingMs = 0;
        });
        QVERIFY(ready.isReady());
        ready.addRecording(QStringLiteral("1000000001_1.mp4"), QByteArray(1000, 'a'));
        ready.engine->startWork();
        ready.engine->runWorkPass();
        QCOMPARE(ready.engine->jobTimer().interval(), 7000);
        QCOMPARE(ready.engine->status().nextUploadTry, ready.home.now().addMSecs(7000));

        storage.statusFor = [](int) { return 200; };
        ready.engine->runWorkPass();
        QCOMPARE(ready.engine->jobTimer().interval(), 1000);
        QVERIFY(!ready.engine->status().nextUploadTry.isValid());
        QCOMPARE(storage.uploads().size(), 2);

        // Stopped while it waits: nothing is waited for, and Start goes at once.
        storage.statusFor = [](int) { return 503; };
        ready.addRecording(QStringLiteral("1000000002_1.mp4"), QByteArray(1000, 'b'));
        ready.engine->runWorkPass();
        QVERIFY(ready.engine->status().nextUploadTry.isValid());
        ready.engine->stopWork();
        QVERIFY(!ready.engine->status().nextUploadTry.isValid());
        ready.engine->startWork();
        QCOMPARE(ready.engine->jobTimer().interval(), 3600 * 1000);
    }
};

QTEST_GUILESS_MAIN(PassPacingTest)
#include "pass_pacing_test.moc"
