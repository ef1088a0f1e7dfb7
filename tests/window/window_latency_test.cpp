// The window answers while the engine works: a pass over a year of day folders, with clips to send
// a pacing interval apart, leaves the window's events and repaints on time throughout.
#include "engine_fixture.h"
#include "object_names.h"
#include "storage_server.h"
#include "window_controls.h"

#include "test_window.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace engine;

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class WindowLatencyTest : public QObject {
    Q_OBJECT

private slots:
    void windowAnswersDuringAPassOverAYear() {
#ifdef Q_OS_WIN
        // Wine makes every file of the year slow to lay out; a month of days shows the same.
        constexpr int days = 31;
#else
        constexpr int days = 365;
#endif
        constexpr int clipsPerDay = 40;
        constexpr int unsentClips = 3;
        constexpr int pacingMs = 300;
        StorageServer storage;
        TestAddressService service(storage.baseUrl());
        RecordingsHome home;
        home.writeSettings("[CCTV]\nsave_dir=" + home.recordingsRoot().toUtf8() + "\ndel_day=400\n");
        for (int back = 1; back <= days; ++back) {
            const QDate day = home.today().addDays(-back);
            QByteArray ledger;
            for (int clip = 0; clip < clipsPerDay; ++clip) {
                const QString name = QStringLiteral("%1_%2.mp4").arg(1000000000 + clip).arg(back);
                home.addRecording(day, name, "c");
                // The oldest day's first clips never reached the server.
                if (back < days || clip >= unsentClips)
                    ledger += name.toUtf8() + "=1\r\n";
            }
            home.writeFile(RecordingsHome::ledgerName(day), ledger);
        }
        EngineConfig config = home.config();
        service.configure(config);
        config.timings.startIntervalMs = 50;
        config.timings.pacingMs = pacingMs;
        TestWindow window(config);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(control<QLineEdit>(window, object_names::recordingsRootBox)->text(),
                     home.recordingsRoot());

        // A beat of the window's own loop, and a repaint asked for at each beat.
        QElapsedTimer clock;
        clock.start();
        bool passing = false;
        bool passed = false;
        qint64 passStart = 0;
        qint64 passEnd = 0;
        qint64 lastBeat = 0;
        qint64 longestGap = 0;
        PaintCounter counter;
        window.installEventFilter(&counter);
        int paintsAtStart = 0;
        QObject::connect(
            &window.engine(), &Engine::stateChanged, &window,
            [&](const EngineState& state) {
                const bool active = state.pass != EngineState::Pass::None;
                if (active && !passing && !passed) {
                    passing = true;
                    passStart = lastBeat = clock.elapsed();
                    paintsAtStart = counter.paints;
                } else if (!active && passing) {
                    passing = false;
                    passed = true;
                    passEnd = clock.elapsed();
                }
            },
            Qt::QueuedConnection);
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, &window, [&] {
            if (!passing)
                return;
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - lastBeat);
            lastBeat = now;
            window.update();
        });
        beat.start(10);

        control<QPushButton>(window, object_names::startButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(passed, 120000);
        control<QPushButton>(window, object_names::stopButton)->click();
        const qint64 passMs = passEnd - passStart;
        qInfo("longest gap between two beats %lld ms in a pass of %lld ms", longestGap, passMs);
        QCOMPARE(storage.uploads().size(), unsentClips);
        QVERIFY2(passMs >= unsentClips * pacingMs, qPrintable(QString::number(passMs)));
        // Were the pass on the window's thread, one beat would wait for all of it.
        QVERIFY2(
            longestGap * 4 < passMs,
            qPrintable(QStringLiteral("longest gap %1 ms in a pass of %2 ms").arg(longestGap).arg(passMs)));
        QVERIFY2(counter.paints - paintsAtStart >= 3,
                 qPrintable(QString::number(counter.paints - paintsAtStart)));
    }
};

QTEST_MAIN(WindowLatencyTest)
#include "window_latency_test.moc"
