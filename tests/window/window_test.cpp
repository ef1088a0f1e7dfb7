// The window as an operator meets it, on the offscreen platform.
#include "loopback_server.h"
#include "test_certificate.h"
#include "window_controls.h"
#include "workstation_fixture.h"

#include "unt_main.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace cycle;

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void controlsCarryTheirCaptionsAndNames() {
        TestHome home;
        Tfrm_Main window(home.config());
        QCOMPARE(window.windowTitle(), QStringLiteral("영상 업로드"));
        QCOMPARE(window.size(), QSize(1034, 679));

        const QList<QPair<const char*, QString>> buttons = {{"cxBtn_Load_Ini", "설정정보 불러오기"},
                                                            {"cxBtn_OpenDir", "저장위치 열기"},
                                                            {"cxBtn_Load_Video", "저장된 영상 불러오기"},
                                                            {"cxBtn_Self_Upload", "영상 업로드"},
                                                            {"cxBtn_Start", "작업시작"},
                                                            {"cxBtn_Stop", "작업종료"}};
        for (const auto& [name, caption] : buttons) {
            auto* button = control<QPushButton>(window, name);
            QCOMPARE(button->text(), caption);
            QCOMPARE(button->accessibleName(), caption);
        }
        const QList<QPair<const char*, QString>> groups = {{"cxGroupBox1", "업로드 리스트"},
                                                           {"cxGroupBox2", "설정 정보"},
                                                           {"cxGB_Select", "영상 목록 불러오기"}};
        for (const auto& [name, caption] : groups)
            QCOMPARE(control<QGroupBox>(window, name)->title(), caption);
        const QList<QPair<const char*, QString>> boxes = {{"cxEdt_SavePath", "영상 저장위치"},
                                                          {"cxEdt_Day", "보관기한"},
                                                          {"cxEdt_MaxKbps", "전송 속도 제한"}};
        for (const auto& [name, caption] : boxes) {
            auto* box = control<QLineEdit>(window, name);
            QVERIFY(box->isReadOnly());
            QCOMPARE(box->accessibleName(), caption);
        }
        QCOMPARE(control<QLabel>(window, "cxLabel3")->buddy(),
                 control<QDateEdit>(window, "cxDE_History_day"));
        QVERIFY(control<QPlainTextEdit>(window, "cxMo_History")->isReadOnly());
        QCOMPARE(control<QSplitter>(window, "cxSplitter1")->handleWidth(), 8);
    }

    void stateRightAfterStartWithoutAddressService() {
        TestHome home;
        home.writeSettings("[CCTV]\nsave_dir=/recordings\ndel_day=5\nmax_kbps=512\n");
        Tfrm_Main window(home.config());
        window.show();
        QTRY_COMPARE(control<QLabel>(window, "Panel1")->text(), QStringLiteral("작업종료"));
        QTRY_COMPARE(home.logMessages().size(), 1);

        QVERIFY(control<QPushButton>(window, "cxBtn_Start")->isEnabled());
        QVERIFY(!control<QPushButton>(window, "cxBtn_Stop")->isEnabled());
        QCOMPARE(control<QDateEdit>(window, "cxDE_History_day")->date(), home.today());
        // The addresses were not fetched, so the settings were not read either.
        QCOMPARE(control<QLineEdit>(window, "cxEdt_SavePath")->text(), QString());
        QCOMPARE(control<QLineEdit>(window, "cxEdt_Day")->text(), QString());
        QVERIFY(home.logMessages().first().startsWith(
            QStringLiteral("데이터 설정 실패 : REST request failed: ")));

        // Start then says the path is unknown, not the address.
        control<QPushButton>(window, "cxBtn_Start")->click();
        QCOMPARE(control<QPlainTextEdit>(window, "cxMo_History")->toPlainText().split('\n').last(),
                 QStringLiteral("경로를 찾을수 없습니다"));

        // The settings button reads the file from the program's folder all the same.
        control<QPushButton>(window, "cxBtn_Load_Ini")->click();
        QCOMPARE(control<QLineEdit>(window, "cxEdt_SavePath")->text(), QStringLiteral("/recordings"));
        QCOMPARE(control<QLineEdit>(window, "cxEdt_Day")->text(), QStringLiteral("5"));
        QCOMPARE(control<QLineEdit>(window, "cxEdt_MaxKbps")->text(), QStringLiteral("512 KiB/s"));
    }

    void startUpFetchesAddressesThenShowsSettings() {
        TestCertificate certificate;
        LoopbackServer service(
            [](httplib::Server& server) {
                server.Post("/cctvs/base", [](const httplib::Request& request, httplib::Response& response) {
                    if (request.get_header_value("auth_key") != "test-key") {
                        response.status = 401;
                        return;
                    }
                    response.set_content(
                        "{\"CCTV_BaseURL_New\":\"http://127.0.0.1:9\",\"CCTV_List_Upload_New\":\"l\"}",
                        "application/json");
                });
            },
            &certificate);
        TestHome home;
        home.writeSettings("[CCTV]\nsave_dir=/recordings\n");
        WorkstationConfig config = home.config();
        config.addressService.origin = QString::fromUtf8(service.url(""));
        config.caFile = certificate.authorityPath();
        Tfrm_Main window(config);
        window.show();
        QTRY_COMPARE(control<QLineEdit>(window, "cxEdt_SavePath")->text(), QStringLiteral("/recordings"));
        QCOMPARE(control<QLineEdit>(window, "cxEdt_Day")->text(), QStringLiteral("40"));
        QCOMPARE(control<QLineEdit>(window, "cxEdt_MaxKbps")->text(), QStringLiteral("제한 없음"));
        QCOMPARE(window.workstation().state().CCTV_BaseURL, QStringLiteral("http://127.0.0.1:9"));
        QVERIFY(home.logMessages().isEmpty());
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
