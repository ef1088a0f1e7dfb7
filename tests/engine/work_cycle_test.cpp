// Unattended work through the window, with short intervals: Start, the timed passes, Stop, and the
// history pane's account of them, against real servers on loopback.
#include "object_names.h"
#include "storage_server.h"
#include "test_system.h"
#include "window_controls.h"
#include "engine_fixture.h"

#include "engine/engine_texts.h"
#include "main_window.h"

#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTime>

#include <mutex>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;

namespace {

// The history pane's messages, each with the time it appeared, measured from the fixture's start.
struct Event {
    QString message;
    qint64 atMs;
};

} // namespace

class WorkCycleTest : public QObject {
    Q_OBJECT

    struct Station {
        StorageServer storage;
        TestAddressService service{storage.baseUrl()};
        RecordingsHome home;
        std::unique_ptr<MainWindow> window;
        QElapsedTimer clock;
        QList<Event> events;

        explicit Station(const std::function<void(EngineConfig&)>& adjust = {}) {
            EngineConfig config = home.config();
            service.configure(config);
            config.timings.startIntervalMs = 200;
            config.timings.tickIntervalMs = 700;
            config.timings.pacingMs = 20;
            if (adjust)
                adjust(config);
            window = std::make_unique<MainWindow>(config);
            clock.start();
            QObject::connect(&window->engine().history(), &History::lineAdded,
                             [this](const QString& line) {
                                 if (!QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(line).hasMatch())
                                     events.append({line, clock.elapsed()});
                             });
            window->show();
        }
        Engine& engine() { return window->engine(); }
        template <typename T> T* child(const QString& name) { return control<T>(*window, name); }
        void press(const QString& button) { child<QPushButton>(button)->click(); }
        // Presses the button from inside the first pass, as an operator would during its waits.
        void pressDuringFirstUpload(const QString& button) {
            auto* once = new QObject(window.get());
            QObject::connect(&engine(), &Engine::passProgress, once, [this, button, once] {
                press(button);
                once->deleteLater();
            });
        }
        bool ready() { return engine().state().recordingsRoot == home.recordingsRoot(); }
        int count(const QString& message) const {
            return int(std::count_if(events.begin(), events.end(),
                                     [&](const Event& e) { return e.message == message; }));
        }
        qint64 at(const QString& message, int occurrence) const {
            for (const Event& event : events)
                if (event.message == message && occurrence-- == 0)
                    return event.atMs;
            return -1;
        }
        QString lastMessage() const { return events.isEmpty() ? QString() : events.last().message; }
    };

    static void expectWorking(Station& station, bool working) {
        QCOMPARE(station.child<QPushButton>(object_names::startButton)->isEnabled(), !working);
        QCOMPARE(station.child<QPushButton>(object_names::stopButton)->isEnabled(), working);
        QCOMPARE(station.child<QGroupBox>(object_names::dayPanel)->isEnabled(), !working);
        QCOMPARE(station.child<QLabel>(object_names::lastCommand)->text(),
                 working ? QStringLiteral("작업시작") : QStringLiteral("작업종료"));
        QCOMPARE(station.engine().state().working, working);
    }

private slots:
    void passesFollowTheIntervals() {
        Station station;
        QTRY_VERIFY(station.ready());
        station.home.addRecording(station.home.today(), "1234567890_1.mp4", "clip");
        const QDate chosen = station.home.today().addDays(-3);
        station.child<QDateEdit>(object_names::dayPicker)->setDate(chosen);

        const qint64 startedAt = station.clock.elapsed();
        station.press(object_names::startButton);
        expectWorking(station, true);
        QCOMPARE(station.child<QDateEdit>(object_names::dayPicker)->date(), station.home.today());

        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 2, 10000);
        QVERIFY(station.at(engine_texts::passStarts, 0) - startedAt >= 200);
        QVERIFY(station.at(engine_texts::passStarts, 1) - station.at(engine_texts::passDone, 0) >= 700);
        QCOMPARE(station.storage.fileNames(), QStringList({"1234567890_1.mp4"}));
        QCOMPARE(station.home.ledgerLines(station.home.today()), QStringList({"1234567890_1.mp4=1"}));
        const auto& list = station.engine().uploadList();
        QCOMPARE(list.row(0).invoiceNo, QStringLiteral("1234-5678-90"));
        QCOMPARE(list.row(0).sent, true);
        QVERIFY(station.child<QPlainTextEdit>(object_names::historyPane)
                    ->toPlainText()
                    .contains("1234567890_1.mp4업로드"));
    }

    void stopWhileWaitingEndsWithTheStopTick() {
        Station station([](EngineConfig& config) { config.timings.startIntervalMs = 300; });
        QTRY_VERIFY(station.ready());
        station.press(object_names::startButton);
        station.press(object_names::stopButton);
        expectWorking(station, false);
        QTRY_COMPARE(station.lastMessage(), engine_texts::stoppedBySignal);
        QCOMPARE(station.count(engine_texts::passStarts), 1);
        QCOMPARE(station.count(engine_texts::passDone), 0);
        QVERIFY(!station.engine().jobTimer().enabled());
        QCOMPARE(station.engine().jobTimer().interval(), 700);

        // The stop tick left the long interval: the next Start waits all of it.
        const qint64 restartedAt = station.clock.elapsed();
        station.press(object_names::startButton);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 5000);
        QVERIFY(station.at(engine_texts::passStarts, 1) - restartedAt >= 700);
        station.press(object_names::stopButton);
    }

    void stopDuringAPassLetsItFinish() {
        Station station([](EngineConfig& config) { config.timings.pacingMs = 300; });
        QTRY_VERIFY(station.ready());
        for (const char* name : {"A_1.mp4", "B_2.mp4", "C_3.mp4"})
            station.home.addRecording(station.home.today(), name, name);
        // Stop is pressed while the pass waits before its first upload.
        station.pressDuringFirstUpload(object_names::stopButton);
        station.press(object_names::startButton);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);
        expectWorking(station, false);
        QCOMPARE(station.storage.fileNames().size(), 3);
        QCOMPARE(station.home.ledgerLines(station.home.today()).size(), 3);

        QTest::qWait(3 * 700);
        QCOMPARE(station.count(engine_texts::passStarts), 1);
        QVERIFY(!station.engine().jobTimer().enabled());
        QCOMPARE(station.engine().jobTimer().interval(), 200);
    }

    void startDuringAPassWaitsForItsEnd() {
        Station station([](EngineConfig& config) { config.timings.pacingMs = 300; });
        QTRY_VERIFY(station.ready());
        for (const char* name : {"A_1.mp4", "B_2.mp4"})
            station.home.addRecording(station.home.today(), name, name);
        bool workingDuringPass = true;
        QObject::connect(&station.engine(), &Engine::passProgress, station.window.get(),
                         [&](int row) {
                             if (row != 1)
                                 return;
                             station.press(object_names::stopButton);
                             station.press(object_names::startButton);
                             workingDuringPass = station.engine().state().working;
                         });
        station.press(object_names::startButton);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);
        QVERIFY(!workingDuringPass);
        expectWorking(station, true);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 2, 10000);
        QCOMPARE(station.storage.fileNames().size(), 2);
        station.press(object_names::stopButton);
    }

    // Closing the window mid-transfer ends the pass: the file in flight stays "N", every upload
    // already made stays in the ledger, and no further pass follows.
    void closingDuringAPassEndsIt() {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        Station station([](EngineConfig& config) { config.timings.pacingMs = 100; });
        QTRY_VERIFY(station.ready());
        station.home.addRecording(station.home.today(), "A_1.mp4", "a");
        station.home.addRecording(station.home.today(), "B_2.mp4", "b");
        QObject::connect(&station.engine(), &Engine::passProgress, station.window.get(),
                         [&](int row) {
                             if (row == 2)
                                 station.window->close();
                         });
        station.press(object_names::startButton);
        QTRY_VERIFY_WITH_TIMEOUT(!station.window->isVisible() && !station.engine().passRunning(), 10000);
        QTest::qWait(3 * 700);
        QCOMPARE(station.storage.fileNames().size(), 1);
        QCOMPARE(station.home.ledgerLines(station.home.today()),
                 QStringList({station.storage.fileNames().first() + "=1"}));
        QCOMPARE(station.count(engine_texts::passStarts), 1);
        QVERIFY(!station.engine().jobTimer().enabled());
    }

    void startIsRefusedWithoutPathOrAddress() {
        TestHome home;
        MainWindow window(home.config());
        window.show();
        auto* pane = control<QPlainTextEdit>(window, object_names::historyPane);
        // The address service is unreachable, so the settings were never read.
        QTRY_COMPARE(home.logMessages().size(), 1);
        control<QPushButton>(window, object_names::startButton)->click();
        QCOMPARE(pane->toPlainText().split('\n').last(), QStringLiteral("경로를 찾을수 없습니다"));

        // Settings read by hand, but still no upload address.
        home.writeSettings("[CCTV]\nsave_dir=/recordings\n");
        control<QPushButton>(window, object_names::reloadSettingsButton)->click();
        control<QPushButton>(window, object_names::startButton)->click();
        const QStringList lines = pane->toPlainText().split('\n');
        QCOMPARE(lines.last(), QStringLiteral("전송 주소 획득에 실패했습니다"));
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(lines.at(lines.size() - 2)).hasMatch());
        QVERIFY(control<QPushButton>(window, object_names::startButton)->isEnabled());
        QVERIFY(!window.engine().state().working);
    }

    // Work started before midnight keeps to that day's folder afterwards.
    void workingDayStaysAfterMidnight() {
        const QDate startDay = QDate::currentDate();
        auto clockMs =
            std::make_shared<std::atomic<qint64>>(QDateTime(startDay, QTime(23, 59, 59)).toMSecsSinceEpoch());
        Station station([&](EngineConfig& config) {
            config.timings.now = [clockMs] { return QDateTime::fromMSecsSinceEpoch(*clockMs); };
        });
        QTRY_VERIFY(station.ready());
        station.home.addRecording(startDay, "Late_1.mp4", "l", 60);
        station.press(object_names::startButton);
        *clockMs = QDateTime(startDay.addDays(1), QTime(0, 0, 30)).toMSecsSinceEpoch();
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);

        station.home.addRecording(startDay, "Later_2.mp4", "l", 60);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 2, 10000);
        QCOMPARE(station.storage.fileNames(), QStringList({"Late_1.mp4", "Later_2.mp4"}));
        QCOMPARE(station.engine().workingDay(), startDay);
        QCOMPARE(station.home.ledgerLines(startDay).size(), 2);
        station.press(object_names::stopButton);
    }

    // Weeks of passes in seconds: the history pane stays bounded and memory stays flat.
    void longRunKeepsMemoryFlat() {
#ifdef __SANITIZE_ADDRESS__
        // Under AddressSanitizer freed memory sits in quarantine, so only its leak check counts, and
        // a run that overflows the history pane is long enough for that.
        constexpr int passesToRun = 6000;
#elif defined(Q_OS_WIN)
        // Under Wine every file and timer call of a pass goes through Wine's server: ten thousand
        // passes took most of the test's time limit on a loaded machine. Three thousand after the
        // warm-up still show a leak of a few kilobytes a pass, and overflow the history pane.
        constexpr int passesToRun = 4000;
#else
        constexpr int passesToRun = 10000;
#endif
        Station station([](EngineConfig& config) {
            config.timings.startIntervalMs = 0;
            config.timings.tickIntervalMs = 0;
        });
        QTRY_VERIFY(station.ready());
        // Qt's painting of the window, the same every pass, would take most of the run's time.
        station.window->hide();
        for (int i = 0; i < 5; ++i)
            station.home.addRecording(station.home.today(), QStringLiteral("Old_%1.mp4").arg(i), "o");
        int passes = 0;
        qint64 residentAfterWarmUp = 0;
        qint64 residentAtEnd = 0;
        QObject::connect(&station.engine().history(), &History::lineAdded, station.window.get(),
                         [&](const QString& line) {
                             if (line != engine_texts::passDone)
                                 return;
                             if (++passes == 1000)
                                 residentAfterWarmUp = test_system::residentKiB();
                             if (passes == passesToRun) {
                                 residentAtEnd = test_system::residentKiB();
                                 station.press(object_names::stopButton);
                             }
                         });
        station.press(object_names::startButton);
        // Under Wine a pass takes several times as long as on Linux.
        QTRY_VERIFY_WITH_TIMEOUT(passes >= passesToRun && !station.engine().jobTimer().enabled(),
                                 720000);
#ifndef __SANITIZE_ADDRESS__
        const qint64 growthKiB = residentAtEnd - residentAfterWarmUp;
        QVERIFY2(growthKiB < 8 * 1024, qPrintable(QString::number(growthKiB)));
#endif
        QVERIFY(station.child<QPlainTextEdit>(object_names::historyPane)->blockCount() <= 5000);
        QCOMPARE(station.storage.fileNames().size(), 5);
    }
};

QTEST_MAIN(WorkCycleTest)
#include "work_cycle_test.moc"
