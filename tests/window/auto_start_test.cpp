// Work that starts without a person: "auto_start=1" presses Start once the window is shown, and
// Start asks the address service again when the upload addresses are still missing.
#include "engine_fixture.h"
#include "object_names.h"
#include "storage_server.h"
#include "window_controls.h"

#include "test_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace engine;
using namespace Qt::Literals::StringLiterals;

class AutoStartTest : public QObject {
    Q_OBJECT

    struct Station {
        StorageServer storage;
        TestAddressService service{storage.baseUrl()};
        RecordingsHome home;
        std::unique_ptr<TestWindow> window;

        Station(const QByteArray& extraSettings, bool serviceUp) {
            home.writeSettings("[CCTV]\nsave_dir=" + home.recordingsRoot().toUtf8() + "\ndel_day=40\n" +
                               extraSettings);
            service.setAvailable(serviceUp);
            EngineConfig config = home.config();
            service.configure(config);
            config.timings.startIntervalMs = 50;
            config.timings.tickIntervalMs = 200;
            config.timings.pacingMs = 10;
            window = std::make_unique<TestWindow>(config);
            home.addRecording(home.today(), "1234567890_1.mp4", "clip");
            window->show();
        }
        QPushButton* start() const { return control<QPushButton>(*window, object_names::startButton); }
        // What the window shows of the engine's work.
        bool working() const { return control<QPushButton>(*window, object_names::stopButton)->isEnabled(); }
        // The start-up steps have run: the settings box shows the recordings root.
        bool settingsShown() const {
            return control<QLineEdit>(*window, object_names::recordingsRootBox)->text() ==
                   home.recordingsRoot();
        }
    };

private slots:
    void startsByItselfOnlyWhenAsked_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<bool>("starts");
        QTest::newRow("auto_start=1") << QByteArray("auto_start=1\n") << true;
        QTest::newRow("blanks around 1") << QByteArray("auto_start= 1 \n") << true;
        QTest::newRow("absent") << QByteArray() << false;
        QTest::newRow("0") << QByteArray("auto_start=0\n") << false;
        QTest::newRow("yes") << QByteArray("auto_start=yes\n") << false;
        QTest::newRow("empty") << QByteArray("auto_start=\n") << false;
    }

    void startsByItselfOnlyWhenAsked() {
        QFETCH(QByteArray, setting);
        QFETCH(bool, starts);
        Station station(setting, true);
        QTRY_VERIFY(station.settingsShown());
        settle(*station.window);
        QCOMPARE(station.working(), starts);
        QCOMPARE(station.start()->isEnabled(), !starts);
        if (starts)
            QTRY_COMPARE(station.storage.uploads().size(), 1);
    }

    // While the service is down the status line names the reason and when the next try comes; the
    // tries go on with the settings read at start-up.
    void autoStartWaitsForTheAddressService() {
        Station station("auto_start=1\n", false);
        // Refused while the service is down; the settings were never read, so the path is unknown.
        QTRY_VERIFY(station.home.logMessages().size() >= 2);
        QVERIFY(!station.working());
        QVERIFY(station.start()->isEnabled());
        const auto statusLine = [&station] {
            return control<QLabel>(*station.window, object_names::statusLine)->text();
        };
        QTRY_VERIFY2(statusLine().contains(u"(다음 시도 "_s), qPrintable(statusLine()));
        QVERIFY2(statusLine().startsWith(u"시작 실패 : 전송 주소 획득에 실패했습니다 : "_s) &&
                     statusLine().contains(u"HTTP/1.1 503"_s),
                 qPrintable(statusLine()));

        // The settings as read at start-up hold until the operator reloads them.
        station.home.writeSettings("[CCTV]\nsave_dir=elsewhere\n");

        station.service.setAvailable(true);
        QTRY_VERIFY(station.working());
        QVERIFY2(!statusLine().contains(u"시작 실패"_s), qPrintable(statusLine()));
        QVERIFY(!station.start()->isEnabled());
        QTRY_VERIFY(station.settingsShown());
        QTRY_COMPARE(station.storage.uploads().size(), 1);
    }

    void startAsksTheAddressServiceAgain() {
        Station station(QByteArray(), false);
        QTRY_COMPARE(station.home.logMessages().size(), 1);
        QVERIFY(station.home.logMessages().at(0).startsWith(QStringLiteral("데이터 설정 실패 : ")));

        station.service.setAvailable(true);
        station.start()->click();
        settle(*station.window);
        QVERIFY(station.working());
        QVERIFY(station.settingsShown());
        QTRY_COMPARE(station.storage.uploads().size(), 1);
    }
};

QTEST_MAIN(AutoStartTest)
#include "auto_start_test.moc"
