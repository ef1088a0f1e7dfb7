// An upload of the list started by hand, as the operator meets it: while it runs, the day panel with
// "영상 업로드" and "저장된 영상 불러오기" is off, the status line says that it runs and what waits
// behind it, and a second press takes no second pass.
#include "engine_fixture.h"
#include "object_names.h"
#include "storage_server.h"
#include "test_window.h"
#include "window_controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <thread>

using namespace engine;

class ManualPassTest : public QObject {
    Q_OBJECT

private slots:
    void runningUploadHoldsTheDayPanel() {
        RecordingsHome home;
        for (const char* name : {"A_1.mp4", "B_2.mp4"})
            home.addRecording(home.today(), name, name);
        StorageServer storage;
        TestAddressService service(storage.baseUrl());
        EngineConfig config = home.config();
        service.configure(config);
        config.timings.pacingMs = 20;
        // The server keeps its answer to the first upload back until the test has looked.
        std::atomic<bool> reached{false};
        std::atomic<bool> release{false};
        storage.onUpload = [&](int number, const QString&) {
            if (number != 1)
                return;
            reached = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        TestWindow window(config);
        // Counted where the state changes, under the engine's lock: every change once, in order.
        std::atomic<int> uploadPasses{0};
        std::atomic<bool> uploading{false};
        QObject::connect(
            &window.engine(), &Engine::stateChanged, &window.engine(),
            [&](const EngineState& state) {
                const bool upload = state.pass == EngineState::Pass::Upload;
                if (upload && !uploading)
                    ++uploadPasses;
                uploading = upload;
            },
            Qt::DirectConnection);
        window.show();
        auto* upload = control<QPushButton>(window, object_names::uploadButton);
        auto* loadDay = control<QPushButton>(window, object_names::loadDayButton);
        auto* status = control<QLabel>(window, object_names::statusLine);
        QTRY_COMPARE(control<QLineEdit>(window, object_names::recordingsRootBox)->text(),
                     home.recordingsRoot());
        loadDay->click();
        settle(window);
        QCOMPARE(window.uploadList().rowCount(), 2);

        // Pressed twice before the window heard of the first: one pass all the same.
        upload->click();
        upload->click();
        QTRY_VERIFY(reached);
        QTRY_VERIFY(status->text().startsWith(QStringLiteral("영상 업로드 중")));
        QVERIFY(!upload->isEnabled());
        QVERIFY(!loadDay->isEnabled());
        QVERIFY(!control<QGroupBox>(window, object_names::dayPanel)->isEnabled());
        QVERIFY(control<QPushButton>(window, object_names::startButton)->isEnabled());

        // A command given meanwhile waits behind the pass, and the status line says so.
        control<QPushButton>(window, object_names::reloadSettingsButton)->click();
        QTRY_VERIFY(
            status->text().startsWith(QStringLiteral("영상 업로드 중   |   대기 중인 명령 1건   |   ")));

        release = true;
        QTRY_VERIFY(upload->isEnabled());
        settle(window);
        QVERIFY(loadDay->isEnabled());
        QVERIFY(status->text().startsWith(QStringLiteral("전송 대기")));
        QCOMPARE(uploadPasses.load(), 1);
        QCOMPARE(storage.fileNames().size(), 2);
    }
};

QTEST_MAIN(ManualPassTest)
#include "manual_pass_test.moc"
