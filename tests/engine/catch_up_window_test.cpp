// Unattended work through the window against real servers on loopback: recordings of other kept
// days are caught up into their own ledgers while the list keeps to the working day, and failed
// uploads show in the row, the history pane, the status line and, sparingly, the operation log.
#include "object_names.h"
#include "storage_server.h"
#include "test_clock.h"
#include "window_controls.h"
#include "engine_fixture.h"

#include "engine/engine_texts.h"
#include "main_window.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTime>

using namespace engine;
using namespace recordings;

namespace {

const QString unavailable = QStringLiteral("HTTP/1.1 503 Service Unavailable");

// A day far from the machine's own date, so every test file last written "now" is settled unless
// a test dates it by the injected clock.
const QDate day0(2026, 6, 15);

QString column(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

class CatchUpWindowTest : public QObject {
    Q_OBJECT

    struct Station {
        StorageServer storage;
        TestAddressService service{storage.baseUrl()};
        RecordingsHome home;
        TestClock clock;
        std::unique_ptr<MainWindow> window;
        QStringList history;

        Station(const QDateTime& at, const std::function<void(EngineConfig&)>& adjust = {}) : clock(at) {
            EngineConfig config = home.config();
            service.configure(config);
            config.timings.startIntervalMs = 50;
            config.timings.tickIntervalMs = 400;
            config.timings.pacingMs = 10;
            clock.drive(config.timings);
            if (adjust)
                adjust(config);
            window = std::make_unique<MainWindow>(config);
            QObject::connect(&engine().history(), &common::History::lineAdded,
                             [this](const QString& line) { history.append(line); });
            window->show();
        }
        Engine& engine() { return window->engine(); }
        bool ready() { return engine().state().recordingsRoot == home.recordingsRoot(); }
        void press(const QString& button) { control<QPushButton>(*window, button)->click(); }
        int count(const QString& line) const { return int(history.count(line)); }
        QString statusLine() const { return control<QLabel>(*window, QStringLiteral("statusLine"))->text(); }
        QStringList uploadLines() const {
            static const QRegularExpression uploaded(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d (.+)업로드$"));
            QStringList lines;
            for (const QString& line : history)
                if (const auto match = uploaded.match(line); match.hasMatch())
                    lines.append(match.captured(1));
            return lines;
        }
    };

private slots:
    // Work started before midnight: the pass after it sends the working day's new recording, then
    // yesterday's and today's (the day after the working day) into their own ledgers.
    void otherKeptDaysAreCaughtUp() {
        Station station(QDateTime(day0, QTime(23, 59, 50)));
        QTRY_VERIFY(station.ready());
        const QDate yesterday = day0.addDays(-1);
        const QDate tomorrow = day0.addDays(1);
        station.home.addRecording(day0, "1111111111_1.mp4", "working day");
        station.home.addRecording(yesterday, "2222222222_1.mp4", "yesterday");
        station.home.addRecording(yesterday, "3333333333_1.mp4", "yesterday, sent before");
        station.home.writeFile(RecordingsHome::ledgerName(yesterday), "3333333333_1.MP4=1\r\n");
        // Still being written by the injected clock's reckoning.
        setLastWrite(station.home.addRecording(yesterday, "4444444444_1.mp4", "fresh"),
                     QDateTime(tomorrow, QTime(0, 0)));
        station.home.addRecording(tomorrow, "5555555555_1.mp4", "after midnight");
        station.home.addRecording(tomorrow.addDays(1), "6666666666_1.mp4", "beyond today");
        QDir().mkpath(station.home.recordingsRoot() + "/20261340");
        writeBytes(station.home.recordingsRoot() + "/20261340/7777777777_1.mp4", "no date");

        station.press(object_names::startButton);
        station.clock.set(QDateTime(tomorrow, QTime(0, 0, 30)));
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);
        station.press(object_names::stopButton);

        QCOMPARE(station.storage.fileNames(),
                 QStringList({"1111111111_1.mp4", "2222222222_1.mp4", "5555555555_1.mp4"}));
        QCOMPARE(station.home.ledgerLines(day0), QStringList({"1111111111_1.mp4=1"}));
        QCOMPARE(station.home.ledgerLines(yesterday),
                 QStringList({"3333333333_1.MP4=1", "2222222222_1.mp4=1"}));
        QCOMPARE(station.home.ledgerLines(tomorrow), QStringList({"5555555555_1.mp4=1"}));
        QVERIFY(!QFileInfo::exists(station.home.filePath(RecordingsHome::ledgerName(tomorrow.addDays(1)))));
        QCOMPARE(station.uploadLines(),
                 QStringList({"1111111111_1.mp4", "[" + column(yesterday) + "] 2222222222_1.mp4",
                              "[" + column(tomorrow) + "] 5555555555_1.mp4"}));

        const UploadListModel& list = station.engine().uploadList();
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.row(0).date, column(day0));
        QCOMPARE(list.row(0).sent, true);
        QCOMPARE(station.engine().workingDay(), day0);
        QVERIFY2(station.statusLine().contains(QStringLiteral("전송 대기 0건")),
                 qPrintable(station.statusLine()));
    }

    // A pass sends no more catch-up recordings than fit in one tick interval at the pacing.
    void catchUpTakesItsShareEachPass() {
        Station station(QDateTime(day0, QTime(12, 0)), [](EngineConfig& config) {
            config.timings.tickIntervalMs = 80;
            config.timings.pacingMs = 20;
        });
        QTRY_VERIFY(station.ready());
        for (int i = 1; i <= 6; ++i)
            station.home.addRecording(day0.addDays(-1), QStringLiteral("Old_%1.mp4").arg(i), "o");
        // Taken as the first pass ends, before the next one can start.
        qsizetype uploadsAfterFirstPass = -1;
        QString statusAfterFirstPass;
        QObject::connect(&station.engine().history(), &common::History::lineAdded, station.window.get(),
                         [&](const QString& line) {
                             if (line != engine_texts::passDone || uploadsAfterFirstPass >= 0)
                                 return;
                             uploadsAfterFirstPass = station.storage.uploads().size();
                             statusAfterFirstPass = station.statusLine();
                         });
        station.press(object_names::startButton);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 2, 10000);
        QCOMPARE(uploadsAfterFirstPass, 4);
        QVERIFY2(statusAfterFirstPass.contains(QStringLiteral("전송 대기 2건")),
                 qPrintable(statusAfterFirstPass));
        station.press(object_names::stopButton);
        QCOMPARE(station.storage.uploads().size(), 6);
        QCOMPARE(station.home.ledgerLines(day0.addDays(-1)).size(), 6);
    }

    // Stop ends the catch-up after the file in flight.
    void stopEndsTheCatchUp() {
        Station station(QDateTime(day0, QTime(12, 0)));
        QTRY_VERIFY(station.ready());
        for (int i = 1; i <= 4; ++i)
            station.home.addRecording(day0.addDays(-2), QStringLiteral("Old_%1.mp4").arg(i), "o");
        QObject::connect(&station.engine().history(), &common::History::lineAdded, station.window.get(),
                         [&station](const QString& line) {
                             if (line.endsWith(QStringLiteral("업로드")) &&
                                 station.engine().state().working)
                                 station.press(object_names::stopButton);
                         });
        station.press(object_names::startButton);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);
        QCOMPARE(station.storage.uploads().size(), 1);
        QCOMPARE(station.home.ledgerLines(day0.addDays(-2)).size(), 1);
    }

    // The storage server answers 503: the row says so and stays "N", the history pane and the log
    // tell of the failed uploads, and the status line shows it all until the server takes the
    // recordings again. Yesterday's clip, past retention tomorrow, is no reason for alarm: it stays
    // until sent.
    void failuresAreInSight() {
        Station station(QDateTime(day0, QTime(12, 0)));
        station.home.writeSettings("[CCTV]\nsave_dir=" + station.home.recordingsRoot().toUtf8() +
                                   "\ndel_day=2\n");
        QTRY_VERIFY(station.ready());
        std::atomic<int> status{503};
        station.storage.statusFor = [&status](int) { return status.load(); };
        station.home.addRecording(day0, "1111111111_1.mp4", "today");
        station.home.addRecording(day0.addDays(-1), "2222222222_1.mp4", "yesterday");

        station.press(object_names::startButton);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);
        const UploadListModel& list = station.engine().uploadList();
        QCOMPARE(list.row(0).message, QStringLiteral("전송 실패 : ") + unavailable);
        QCOMPARE(list.row(0).sent, false);
        const QString failed = QStringLiteral("전송 실패 2건 : ") + unavailable;
        QCOMPARE(station.count(failed), 1);
        QCOMPARE(station.home.logMessages(), QStringList({failed}));
        const QString shown = station.statusLine();
        QVERIFY2(shown.contains(QStringLiteral("전송 대기 2건")) &&
                     shown.contains(QStringLiteral("최근 업로드 없음")) &&
                     shown.contains(QStringLiteral("최근 실패 2026-06-15 12:00:00 : ") + unavailable),
                 qPrintable(shown));

        status = 200;
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 2, 10000);
        station.press(object_names::stopButton);
        QCOMPARE(list.row(0).sent, true);
        QVERIFY2(station.statusLine().contains(QStringLiteral("전송 대기 0건")) &&
                     station.statusLine().contains(QStringLiteral("최근 업로드 2026-06-15 12:00:00")),
                 qPrintable(station.statusLine()));
    }

    // The status line does not wait for the pass to end: each upload, sent or failed, shows at once,
    // with the time it happened.
    void statusLineFollowsEachUpload() {
        Station station(QDateTime(day0, QTime(12, 0)));
        QTRY_VERIFY(station.ready());
        // The first upload is refused at 12:00:00, the second gets through at 12:00:05.
        station.storage.statusFor = [&station](int number) {
            station.clock.set(QDateTime(day0, QTime(12, 0, number == 1 ? 0 : 5)));
            return number == 1 ? 503 : 200;
        };
        for (const char* name : {"1111111111_1.mp4", "2222222222_1.mp4", "3333333333_1.mp4"})
            station.home.addRecording(day0, name, "today");
        QString shownBeforeTheLastUpload;
        // Queued: read in the wait before the third upload, once the second is fully accounted for.
        QObject::connect(
            &station.engine().history(), &common::History::lineAdded, station.window.get(),
            [&station, &shownBeforeTheLastUpload](const QString& line) {
                if (line.endsWith(QStringLiteral("2222222222_1.mp4업로드")))
                    shownBeforeTheLastUpload = station.statusLine();
            },
            Qt::QueuedConnection);
        station.press(object_names::startButton);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);
        station.press(object_names::stopButton);
        QCOMPARE(station.storage.uploads().size(), 3);
        QVERIFY2(shownBeforeTheLastUpload.contains(QStringLiteral("최근 업로드 2026-06-15 12:00:05")) &&
                     shownBeforeTheLastUpload.contains(QStringLiteral("최근 실패 2026-06-15 12:00:00 : ") +
                                                       unavailable),
                 qPrintable(shownBeforeTheLastUpload));
    }

    // A week of passes, a quarter of an hour apart, against a server that refuses every upload:
    // the log gains a line an hour, and one whenever the reason changes.
    void aWeekOfFailuresLogsByTheHour() {
        Station station(QDateTime(day0, QTime(0, 0)), [](EngineConfig& config) {
            config.timings.tickIntervalMs = 0;
            config.timings.pacingMs = 1;
        });
        QTRY_VERIFY(station.ready());
        constexpr int passes = 7 * 24 * 4;
        station.storage.statusFor = [](int upload) { return upload == 300 || upload == 301 ? 404 : 503; };
        station.home.addRecording(day0, "1111111111_1.mp4", "today");
        int started = 0;
        int done = 0;
        QObject::connect(&station.engine().history(), &common::History::lineAdded, station.window.get(),
                         [&](const QString& line) {
                             if (line == engine_texts::passStarts && ++started > 1)
                                 station.clock.advanceSeconds(15 * 60);
                             if (line == engine_texts::passDone && ++done == passes)
                                 station.press(object_names::stopButton);
                         });
        station.press(object_names::startButton);
        QTRY_VERIFY_WITH_TIMEOUT(done >= passes && !station.engine().passRunning(), 120000);
        QCOMPARE(station.storage.uploads().size(), passes);
        const QStringList failures =
            station.home.logMessages().filter(QRegularExpression(QStringLiteral("^전송 실패 1건 : ")));
        // One an hour over 168 hours, one when 404 comes and one when 503 returns.
        QVERIFY2(failures.size() >= 7 * 24 && failures.size() <= 7 * 24 + 2,
                 qPrintable(QString::number(failures.size())));
        QCOMPARE(failures.filter(QStringLiteral("404")).size(), 1);
        QCOMPARE(station.home.logMessages().size(), failures.size());
    }
};

QTEST_MAIN(CatchUpWindowTest)
#include "catch_up_window_test.moc"
