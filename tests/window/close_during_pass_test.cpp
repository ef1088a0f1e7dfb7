// Closing the window while a pass sends a file ends the program: the application's event loop
// returns, the file in flight stays "N" and the ledger keeps every upload made before.
#include "engine_fixture.h"
#include "object_names.h"
#include "storage_server.h"
#include "test_system.h"
#include "window_controls.h"

#include "test_window.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;

class CloseDuringPassTest : public QObject {
    Q_OBJECT

private slots:
    // Logging off or shutting down ends the program without a close event; the application's
    // last signal runs the same close path, so the metrics file says the program was closed.
    void loggingOffRunsTheClosePath() {
        RecordingsHome home;
        const QString metrics = home.filePath("cctv_upload.prom");
        home.writeSettings("[CCTV]\nsave_dir=" + home.recordingsRoot().toUtf8() +
                           "\nmetrics_file=" + metrics.toUtf8() + "\n");
        TestWindow window(home.config());
        window.engineThread().post({Command::Kind::StartUp});
        QTRY_VERIFY(readBytes(metrics).contains("\ncctv_upload_closed 0\n"));
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(readBytes(metrics).contains("\ncctv_upload_closed 1\n"));
    }

    void closingEndsTheProgram() {
        StorageServer storage;
        std::atomic<bool> release{false};
        TestAddressService service(storage.baseUrl());
        RecordingsHome home;
        home.addRecording(home.today(), "A_1.mp4", "a");
        home.addRecording(home.today(), "B_2.mp4", "b");
        EngineConfig config = home.config();
        service.configure(config);
        config.timings.startIntervalMs = 50;
        config.timings.pacingMs = 50;
        TestWindow window(config);
        Engine& engine = window.engine();
        QObject::connect(&engine, &Engine::workSettingsChanged, &window,
                         [&] { control<QPushButton>(window, object_names::startButton)->click(); });
        // Whichever file the list holds second, the server keeps its answer back and has the
        // window closed meanwhile.
        storage.onUpload = [&](int number, const QString&) {
            if (number != 2)
                return;
            QMetaObject::invokeMethod(&window, [&] { window.close(); });
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        window.show();

        QTimer::singleShot(30000, qApp, [] { qFatal("the program did not end after its window closed"); });
        QCOMPARE(qApp->exec(), 0);
        release = true;
        // What the engine told before it closed, shown.
        QCoreApplication::sendPostedEvents();

        const UploadListModel& list = window.uploadList();
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.row(0).sent, true);
        QCOMPARE(list.row(1).sent, false);
        QCOMPARE(home.ledgerLines(home.today()), QStringList({list.row(0).fileName + "=1"}));
    }

    // A close ends the program within its wait whatever a share does: here the listing reads the
    // day's ledger, a named pipe that holds the engine's thread until somebody writes to it.
    void closingEndsWhileAListingHangs() {
        if (const char* why = test_system::whyNoPipesInFolders())
            QSKIP(why);
        RecordingsHome home;
        home.addRecording(home.today(), "A_1.mp4", "a");
        const QString ledger = home.filePath(RecordingsHome::ledgerName(home.today()));
        QVERIFY(QDir().mkpath(QFileInfo(ledger).path()));
        QVERIFY(test_system::makeNamedPipe(ledger));
        EngineConfig config = home.config();
        config.timings.closeWaitMs = 200;
        TestWindow window(config);
        const QPointer<QThread> engineThread = window.engine().thread();
        window.engineThread().post({Command::Kind::ReloadSettings});
        window.engineThread().post({Command::Kind::LoadDay});
        QTRY_COMPARE(window.engine().state().commandsWaiting, 0);

        QVERIFY(window.close());
        QVERIFY(!window.engineThread().finish());
        QVERIFY(!engineThread.isNull());

        // Written to at last, the pipe lets the engine carry out the close; its thread then ends
        // and goes.
        QFile writer(ledger);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.close();
        QTRY_VERIFY(engineThread.isNull());
    }
};

QTEST_MAIN(CloseDuringPassTest)
#include "close_during_pass_test.moc"
