// Unattended work through the window against real servers on loopback: recordings of other kept
// days are caught up into their own ledgers while the list keeps to the working day, and failed
// uploads show in the row, the history pane, the status line and, sparingly, the operation log.
#include "engine_fixture.h"
#include "object_names.h"
#include "storage_server.h"
#include "test_clock.h"
#include "window_controls.h"

#include "engine/engine_texts.h"
#include "test_window.h"

#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTime>

#include <atomic>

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
        std::unique_ptr<TestWindow> window;
        QStringList history;

        Station(const QDateTime& at, const std::function<void(EngineConfig&)>& adjust = {},
                qint32 retentionDays = 40)
            : clock(at) {
            home.writeSettings("[CCTV]\nsave_dir=" + home.recordingsRoot().toUtf8() +
                               "\ndel_day=" + QByteArray::number(retentionDays) + "\n");
            EngineConfig config = home.config();
            service.configure(config);
            config.timings.startIntervalMs = 50;
            config.timings.tickIntervalMs = 400;
            config.timings.pacingMs = 10;
            clock.drive(config.timings);
            if (adjust)
                adjust(config);
            window = std::make_unique<TestWindow>(config);
            QObject::connect(&engine().history(), &common::History::lineAdded, window.get(),
                             [this](const QString& line) { history.append(line); });
            window->show();
        }
        Engine& engine() { return window->engine(); }
        bool ready() const {
            return control<QLineEdit>(*window, object_names::recordingsRootBox)->text() ==
                   home.recordingsRoot();
        }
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
        // The first pass waits long enough for the clock to pass midnight first.
        Station station(QDateTime(day0, QTime(23, 59, 50)),
                        [](EngineConfig& config) { config.timings.startIntervalMs = 1000; });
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
        // Work starts on the day before midnight.
        settle(*station.window);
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

        const UploadListModel& list = station.window->uploadList();
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.row(0).date, column(day0));
        QCOMPARE(list.row(0).sent, true);
        QCOMPARE(control<QDateEdit>(*station.window, object_names::dayPicker)->date(), day0);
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
        // Taken on the engine's thread as the first pass ends, before the next one can start.
        std::atomic<qsizetype> uploadsAfterFirstPass = -1;
        std::atomic<int> unsentAfterFirstPass = -1;
        Engine& engine = station.engine();
        QObject::connect(
            &engine.history(), &common::History::lineAdded, &engine,
            [&](const QString& line) {
                if (line != engine_texts::passDone || uploadsAfterFirstPass >= 0)
                    return;
                uploadsAfterFirstPass = station.storage.uploads().size();
                unsentAfterFirstPass = engine.status().unsent.value_or(-1);
            },
            Qt::DirectConnection);
        station.press(object_names::startButton);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 2, 10000);
        QCOMPARE(uploadsAfterFirstPass.load(), 4);
        QCOMPARE(unsentAfterFirstPass.load(), 2);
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
        // Pressed as the first upload is told, on the engine's thread, while the pass goes on.
        Engine& engine = station.engine();
        QObject::connect(
            &engine.history(), &common::History::lineAdded, &engine,
            [&engine, pressed = false](const QString& line) mutable {
                if (line.endsWith(QStringLiteral("업로드")) && !pressed) {
                    pressed = true;
                    engine.post({Command::Kind::Stop});
                }
            },
            Qt::DirectConnection);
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
        Station station(QDateTime(day0, QTime(12, 0)), {}, 2);
        QTRY_VERIFY(station.ready());
        std::atomic<int> status{503};
        station.storage.statusFor = [&status](int) { return status.load(); };
        station.home.addRecording(day0, "1111111111_1.mp4", "today");
        station.home.addRecording(day0.addDays(-1), "2222222222_1.mp4", "yesterday");

        station.press(object_names::startButton);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);
        const UploadListModel& list = station.window->uploadList();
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
        // Read as the third upload is about to go, once the second is fully accounted for.
        QObject::connect(&station.engine(), &Engine::passProgress, station.window.get(),
                         [&station, &shownBeforeTheLastUpload](int row) {
                             if (row == 3)
                                 shownBeforeTheLastUpload = station.statusLine();
                         });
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
        // On the engine's thread, as each pass starts and ends.
        int started = 0;
        std::atomic<int> done = 0;
        Engine& engine = station.engine();
        QObject::connect(
            &engine.history(), &common::History::lineAdded, &engine,
            [&](const QString& line) {
                if (line == engine_texts::passStarts && ++started > 1)
                    station.clock.advanceSeconds(15 * 60);
                if (line == engine_texts::passDone && ++done == passes)
                    engine.post({Command::Kind::Stop});
            },
            Qt::DirectConnection);
        station.press(object_names::startButton);
        QTRY_VERIFY_WITH_TIMEOUT(done >= passes, 120000);
        QTRY_VERIFY(control<QPushButton>(*station.window, object_names::startButton)->isEnabled());
        settle(*station.window);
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
