// Unattended work through the engine alone, with short intervals: Start, the timed passes, Stop,
// commands that come during a pass, and the history's account of them, against real servers on
// loopback.
#include "engine_fixture.h"
#include "storage_server.h"
#include "test_system.h"

#include "engine/engine_texts.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTime>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;

namespace {

// The history's messages, each with the time it appeared, measured from the fixture's start.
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
        std::unique_ptr<Engine> engine;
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
            engine = std::make_unique<Engine>(config);
            clock.start();
            QObject::connect(&engine->history(), &History::lineAdded, [this](const QString& line) {
                static const QRegularExpression timeOnly(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
                if (!timeOnly.match(line).hasMatch())
                    events.append({line, clock.elapsed()});
            });
            engine->startUp();
        }
        // A command as the window gives it, carried out at once when the engine is idle.
        void command(Command::Kind kind) {
            engine->post({kind});
            QCoreApplication::sendPostedEvents(engine.get(), QEvent::MetaCall);
        }
        // Posts the commands from inside the first pass, as an operator would during its waits.
        void postDuringFirstUpload(const QList<Command::Kind>& kinds) {
            auto* once = new QObject(engine.get());
            QObject::connect(engine.get(), &Engine::passProgress, once, [this, kinds, once] {
                for (const Command::Kind kind : kinds)
                    engine->post({kind});
                delete once;
            });
        }
        bool ready() const { return engine->workSettings().recordingsRoot == home.recordingsRoot(); }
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

private slots:
    void passesFollowTheIntervals() {
        Station station;
        QVERIFY(station.ready());
        station.home.addRecording(station.home.today(), "1234567890_1.mp4", "clip");
        QSignalSpy listed(station.engine.get(), &Engine::clipsListed);
        QList<EngineState::Phase> states;
        QObject::connect(station.engine.get(), &Engine::passProgress,
                         [&] { states.append(station.engine->state().phase()); });
        station.engine->post({Command::Kind::PickDay, station.home.today().addDays(-3)});

        const qint64 startedAt = station.clock.elapsed();
        station.command(Command::Kind::Start);
        QVERIFY(station.engine->working());
        QCOMPARE(station.engine->workingDay(), station.home.today());

        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 2, 10000);
        QVERIFY(station.at(engine_texts::passStarts, 0) - startedAt >= 200);
        QVERIFY(station.at(engine_texts::passStarts, 1) - station.at(engine_texts::passDone, 0) >= 700);
        QCOMPARE(station.storage.fileNames(), QStringList({"1234567890_1.mp4"}));
        QCOMPARE(station.home.ledgerLines(station.home.today()), QStringList({"1234567890_1.mp4=1"}));
        const ListedClips listedClips = listed.last().at(1).value<ListedClips>();
        QCOMPARE(listedClips.at(0).invoiceNo, QStringLiteral("1234-5678-90"));
        QCOMPARE(station.engine->clips().at(0).sent, true);
        QCOMPARE(states.first(), EngineState::Phase::Passing);
        QCOMPARE(station.engine->state().phase(), EngineState::Phase::Idle);
        QVERIFY(std::any_of(station.events.begin(), station.events.end(),
                            [](const Event& e) { return e.message.endsWith("1234567890_1.mp4업로드"); }));
        station.command(Command::Kind::Stop);
    }

    void stopWhileWaitingEndsWithTheStopTick() {
        Station station([](EngineConfig& config) { config.timings.startIntervalMs = 300; });
        QVERIFY(station.ready());
        station.command(Command::Kind::Start);
        station.command(Command::Kind::Stop);
        QVERIFY(!station.engine->working());
        QTRY_COMPARE(station.lastMessage(), engine_texts::stoppedBySignal);
        QCOMPARE(station.count(engine_texts::passStarts), 1);
        QCOMPARE(station.count(engine_texts::passDone), 0);
        QVERIFY(!station.engine->jobTimer().enabled());
        QCOMPARE(station.engine->jobTimer().interval(), 700);

        // The stop tick left the long interval: the next Start waits all of it.
        const qint64 restartedAt = station.clock.elapsed();
        station.command(Command::Kind::Start);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 5000);
        QVERIFY(station.at(engine_texts::passStarts, 1) - restartedAt >= 700);
        station.command(Command::Kind::Stop);
    }

    // A Stop that comes during a pass waits for its end; the pass sends the working day's clips and
    // no tick follows.
    void stopDuringAPassLetsItFinish() {
        Station station([](EngineConfig& config) { config.timings.pacingMs = 300; });
        QVERIFY(station.ready());
        for (const char* name : {"A_1.mp4", "B_2.mp4", "C_3.mp4"})
            station.home.addRecording(station.home.today(), name, name);
        station.postDuringFirstUpload({Command::Kind::Stop});
        QList<EngineState::Phase> states;
        QObject::connect(station.engine.get(), &Engine::passProgress,
                         [&] { states.append(station.engine->state().phase()); });
        station.command(Command::Kind::Start);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);
        QTRY_VERIFY(!station.engine->working());
        QCOMPARE(station.storage.fileNames().size(), 3);
        QCOMPARE(station.home.ledgerLines(station.home.today()).size(), 3);
        QCOMPARE(states, QList<EngineState::Phase>(3, EngineState::Phase::Stopping));

        QTest::qWait(3 * 700);
        QCOMPARE(station.count(engine_texts::passStarts), 1);
        QVERIFY(!station.engine->jobTimer().enabled());
        QCOMPARE(station.engine->jobTimer().interval(), 200);
    }

    // Stop and Start during a pass are carried out after it, in that order: work goes on.
    void startDuringAPassWaitsForItsEnd() {
        Station station([](EngineConfig& config) { config.timings.pacingMs = 300; });
        QVERIFY(station.ready());
        for (const char* name : {"A_1.mp4", "B_2.mp4"})
            station.home.addRecording(station.home.today(), name, name);
        QList<bool> workStates{false};
        QObject::connect(
            station.engine.get(), &Engine::stateChanged, station.engine.get(),
            [&](const EngineState& state) {
                if (workStates.last() != state.working)
                    workStates.append(state.working);
            },
            Qt::QueuedConnection);
        station.postDuringFirstUpload({Command::Kind::Stop, Command::Kind::Start});
        station.command(Command::Kind::Start);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);
        QTRY_COMPARE(workStates, (QList<bool>{false, true, false, true}));
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 2, 10000);
        QCOMPARE(station.storage.fileNames().size(), 2);
        station.command(Command::Kind::Stop);
    }

    // Close during a pass ends it: the clip in flight stays unsent, every upload already made stays
    // in the ledger, and no further pass follows.
    void closingDuringAPassEndsIt() {
        Station station([](EngineConfig& config) { config.timings.pacingMs = 100; });
        QVERIFY(station.ready());
        station.home.addRecording(station.home.today(), "A_1.mp4", "a");
        station.home.addRecording(station.home.today(), "B_2.mp4", "b");
        QObject::connect(station.engine.get(), &Engine::passProgress, [&](int row) {
            if (row == 2)
                station.engine->post({Command::Kind::Close});
        });
        station.command(Command::Kind::Start);
        QTRY_VERIFY_WITH_TIMEOUT(station.count(engine_texts::passDone) == 1, 10000);
        QTRY_VERIFY(!station.engine->jobTimer().enabled());
        QTest::qWait(3 * 700);
        QCOMPARE(station.storage.fileNames().size(), 1);
        QCOMPARE(station.home.ledgerLines(station.home.today()),
                 QStringList({station.storage.fileNames().first() + "=1"}));
        QCOMPARE(station.count(engine_texts::passStarts), 1);
        QVERIFY(!station.engine->jobTimer().enabled());
        QCOMPARE(station.engine->state().phase(), EngineState::Phase::Closing);
    }

    void startIsRefusedWithoutPathOrAddress() {
        TestHome home;
        Engine engine(home.config());
        QStringList lines;
        QObject::connect(&engine.history(), &History::lineAdded, [&](const QString& line) { lines << line; });
        // The address service is unreachable, so the settings were never read.
        engine.startUp();
        QCOMPARE(home.logMessages().size(), 1);
        engine.startWork();
        QCOMPARE(lines.last(), QStringLiteral("경로를 찾을수 없습니다"));

        // Settings read by hand, but still no upload address.
        home.writeSettings("[CCTV]\nsave_dir=/recordings\n");
        engine.loadSettings();
        engine.startWork();
        QCOMPARE(lines.last(), QStringLiteral("전송 주소 획득에 실패했습니다"));
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(lines.at(lines.size() - 2)).hasMatch());
        QVERIFY(!engine.working());
    }

    // Work started before midnight keeps to that day's folder afterwards.
    void workingDayStaysAfterMidnight() {
        const QDate startDay = QDate::currentDate();
        auto clockMs =
            std::make_shared<std::atomic<qint64>>(QDateTime(startDay, QTime(23, 59, 59)).toMSecsSinceEpoch());
        Station station([&](EngineConfig& config) {
            config.timings.now = [clockMs] { return QDateTime::fromMSecsSinceEpoch(*clockMs); };
        });
        QVERIFY(station.ready());
        station.home.addRecording(startDay, "Late_1.mp4", "l", 60);
        station.command(Command::Kind::Start);
        *clockMs = QDateTime(startDay.addDays(1), QTime(0, 0, 30)).toMSecsSinceEpoch();
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 1, 10000);

        station.home.addRecording(startDay, "Later_2.mp4", "l", 60);
        QTRY_COMPARE_WITH_TIMEOUT(station.count(engine_texts::passDone), 2, 10000);
        QCOMPARE(station.storage.fileNames(), QStringList({"Late_1.mp4", "Later_2.mp4"}));
        QCOMPARE(station.engine->workingDay(), startDay);
        QCOMPARE(station.home.ledgerLines(startDay).size(), 2);
        station.command(Command::Kind::Stop);
    }

    // Weeks of passes in seconds: memory stays flat.
    void longRunKeepsMemoryFlat() {
#ifdef __SANITIZE_ADDRESS__
        // Under AddressSanitizer freed memory sits in quarantine, so only its leak check counts.
        constexpr int passesToRun = 6000;
#elif defined(Q_OS_WIN)
        // Under Wine every file and timer call of a pass goes through Wine's server: three thousand
        // passes after the warm-up still show a leak of a few kilobytes a pass.
        constexpr int passesToRun = 4000;
#else
        constexpr int passesToRun = 10000;
#endif
        Station station([](EngineConfig& config) {
            config.timings.startIntervalMs = 0;
            config.timings.tickIntervalMs = 0;
        });
        QVERIFY(station.ready());
        for (int i = 0; i < 5; ++i)
            station.home.addRecording(station.home.today(), QStringLiteral("Old_%1.mp4").arg(i), "o");
        int passes = 0;
        qint64 residentAfterWarmUp = 0;
        qint64 residentAtEnd = 0;
        QObject::connect(&station.engine->history(), &History::lineAdded, [&](const QString& line) {
            if (line != engine_texts::passDone)
                return;
            if (++passes == 1000)
                residentAfterWarmUp = test_system::residentKiB();
            if (passes == passesToRun) {
                residentAtEnd = test_system::residentKiB();
                station.engine->post({Command::Kind::Stop});
            }
        });
        station.command(Command::Kind::Start);
        // Under Wine a pass takes several times as long as on Linux.
        QTRY_VERIFY_WITH_TIMEOUT(passes >= passesToRun && !station.engine->jobTimer().enabled(), 720000);
#ifndef __SANITIZE_ADDRESS__
        const qint64 growthKiB = residentAtEnd - residentAfterWarmUp;
        QVERIFY2(growthKiB < 8 * 1024, qPrintable(QString::number(growthKiB)));
#endif
        QCOMPARE(station.storage.fileNames().size(), 5);
    }
};

QTEST_GUILESS_MAIN(WorkCycleTest)
#include "work_cycle_test.moc"
