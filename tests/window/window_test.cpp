// The window as an operator meets it, on the offscreen platform.
#include "engine_fixture.h"
#include "loopback_server.h"
#include "object_names.h"
#include "test_certificate.h"
#include "window_controls.h"

#include "test_window.h"
#include "upload_list_view.h"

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
using namespace engine;

// Each slot builds its own TestHome and TestWindow, so no state carries from one test to the next;
// widgets are reached through control<T> with their object_names constant.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // Pins the window title, the default size and every caption an operator reads.
    void controlsCarryTheirCaptionsAndNames() {
        TestHome home;
        TestWindow window(home.config());
        QCOMPARE(window.windowTitle(), QStringLiteral("영상 업로드"));
        QCOMPARE(window.size(), QSize(1034, 679));

        // Pairs of object name and caption; each button must give the same text as its accessible
        // name, so a screen reader speaks what the eye sees.
        const QList<QPair<QString, QString>> buttons = {
            {object_names::reloadSettingsButton, "설정정보 불러오기"},
            {object_names::openRecordingsButton, "저장위치 열기"},
            {object_names::loadDayButton, "저장된 영상 불러오기"},
            {object_names::uploadButton, "영상 업로드"},
            {object_names::startButton, "작업시작"},
            {object_names::stopButton, "작업종료"}};
        for (const auto& [name, caption] : buttons) {
            auto* button = control<QPushButton>(window, name);
            QCOMPARE(button->text(), caption);
            QCOMPARE(button->accessibleName(), caption);
        }
        const QList<QPair<QString, QString>> groups = {{object_names::uploadListPanel, "업로드 리스트"},
                                                       {object_names::settingsPanel, "설정 정보"},
                                                       {object_names::dayPanel, "영상 목록 불러오기"}};
        // Group boxes carry their caption as a title, not as text, so only the title is compared.
        for (const auto& [name, caption] : groups)
            QCOMPARE(control<QGroupBox>(window, name)->title(), caption);
        // A line edit has no caption of its own, so the label text is checked as the accessible
        // name, and each box must refuse typing.
        const QList<QPair<QString, QString>> boxes = {{object_names::recordingsRootBox, "영상 저장위치"},
                                                      {object_names::retentionBox, "보관기한"},
                                                      {object_names::maxKbpsBox, "전송 속도 제한"}};
        for (const auto& [name, caption] : boxes) {
            auto* box = control<QLineEdit>(window, name);
            QVERIFY(box->isReadOnly());
            QCOMPARE(box->accessibleName(), caption);
        }
        // The day label's buddy is the date picker, so the label's shortcut moves focus to it.
        QCOMPARE(control<QLabel>(window, object_names::dayLabel)->buddy(),
                 control<QDateEdit>(window, object_names::dayPicker));
        QVERIFY(control<QPlainTextEdit>(window, object_names::historyPane)->isReadOnly());
        // An 8-pixel handle between the panes.
        QCOMPARE(control<QSplitter>(window, object_names::panes)->handleWidth(), 8);
    }

    // Shown at its default size, the window leaves room on a 1366×768 screen for a title bar and a
    // task bar, whatever the widest caption or the longest failure shown.
    void defaultSizeFitsASmallScreen() {
        TestHome home;
        TestWindow window(home.config());
        // 21 characters of prefix plus 300 of padding: a failure far wider than any pane, fed to
        // the status line, a list row and the history all at once.
        const QString longFailure = QStringLiteral("REST request failed: ") + QString(300, u'x');
        WorkStatus status;
        status.lastFailure = longFailure;
        status.lastFailureAt = home.now();
        status.failing = true;
        // Emitting the engine's signal from the test drives the window as the engine itself would.
        emit window.engine().statusChanged(status);
        // The file name is 120 Hangul syllables, wide glyphs that stress the name column as much
        // as the message stresses its own.
        window.uploadList().replaceRows(
            {{QStringLiteral("2024-03-05"), QString(), QString(120, u'가') + QStringLiteral(".mp4"), false,
              QStringLiteral("전송 실패 : ") + longFailure}});
        window.engine().history().report(longFailure);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // 768 minus 72 leaves 696 pixels of height; the default 1034×679 fits, and the check fails
        // if any content grows the window past it.
        QVERIFY2(window.width() <= 1366 && window.height() <= 768 - 72,
                 qPrintable(QStringLiteral("%1×%2").arg(window.width()).arg(window.height())));
    }

    // A cell too narrow for its text, the message of a failed upload above all, shows the whole
    // text as its tool tip; a cell that shows all of it has none.
    void clippedCellsShowTheirTextAsToolTip() {
        TestHome home;
        TestWindow window(home.config());
        const QString longMessage =
            QStringLiteral("전송 실패 : HTTP/1.1 503 Service Unavailable ") + QString(200, u'x');
        // Two rows: one whose message cannot fit its cell and one with a two-syllable message that
        // always fits.
        window.uploadList().replaceRows(
            {{QStringLiteral("2024-03-05"), QString(), QStringLiteral("1_a.mp4"), false, longMessage},
             {QStringLiteral("2024-03-05"), QString(), QStringLiteral("2_b.mp4"), false,
              QStringLiteral("짧음")}});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* view = control<UploadListView>(window, object_names::uploadList);
        // Turns a model cell into a point in the view, the centre of the rectangle it is drawn in.
        const auto centreOf = [view](int row, int column) {
            return view->visualRect(view->model()->index(row, column)).center();
        };

        // The clipped message comes back whole, padding and all.
        QCOMPARE(view->clippedTextAt(centreOf(0, UploadListModel::MessageColumn)), longMessage);
        // Fully shown text yields an empty string, so no tool tip appears.
        QCOMPARE(view->clippedTextAt(centreOf(1, UploadListModel::MessageColumn)), QString());
        QCOMPARE(view->clippedTextAt(centreOf(0, UploadListModel::SentColumn)), QString());
        // A point outside every cell gives no text rather than the text of a nearby cell.
        QCOMPARE(view->clippedTextAt(QPoint(-5, -5)), QString());
    }

    void stateRightAfterStartWithoutAddressService() {
        TestHome home;
        // The settings name a folder, a retention and a rate limit, yet none may show until they
        // are read.
        home.writeSettings("[CCTV]\nsave_dir=/recordings\ndel_day=5\nmax_kbps=512\n");
        TestWindow window(home.config());
        window.show();
        // Before any click the last command reads as Stop.
        QCOMPARE(control<QLabel>(window, object_names::lastCommand)->text(), QStringLiteral("작업종료"));
        // Waits for the single log line that reports the failed address fetch.
        QTRY_COMPARE(home.logMessages().size(), 1);
        settle(window);

        // Start stays usable after the failure, so the operator can still try.
        QVERIFY(control<QPushButton>(window, object_names::startButton)->isEnabled());
        QVERIFY(!control<QPushButton>(window, object_names::stopButton)->isEnabled());
        QCOMPARE(control<QDateEdit>(window, object_names::dayPicker)->date(), home.today());
        // The addresses were not fetched, so the settings were not read either.
        QCOMPARE(control<QLineEdit>(window, object_names::recordingsRootBox)->text(), QString());
        QCOMPARE(control<QLineEdit>(window, object_names::retentionBox)->text(), QString());
        QVERIFY(home.logMessages().first().startsWith(
            QStringLiteral("데이터 설정 실패 : REST request failed: ")));

        // Start then says the path is unknown, not the address.
        control<QPushButton>(window, object_names::startButton)->click();
        settle(window);
        // Only the newest history line matters: the path message, not another address failure.
        QCOMPARE(control<QPlainTextEdit>(window, object_names::historyPane)->toPlainText().split('\n').last(),
                 QStringLiteral("경로를 찾을수 없습니다"));

        // The settings button reads the file from the program's folder all the same.
        control<QPushButton>(window, object_names::reloadSettingsButton)->click();
        settle(window);
        QCOMPARE(control<QLineEdit>(window, object_names::recordingsRootBox)->text(),
                 QStringLiteral("/recordings"));
        QCOMPARE(control<QLineEdit>(window, object_names::retentionBox)->text(), QStringLiteral("5"));
        // The rate is shown with its unit appended: 512 becomes "512 KiB/s".
        QCOMPARE(control<QLineEdit>(window, object_names::maxKbpsBox)->text(), QStringLiteral("512 KiB/s"));
    }

    // The controls and the status line follow the engine's state alone: while work runs only Stop
    // answers; while an upload of the list waits or runs, the day panel with "영상 업로드" and "저장된
    // 영상 불러오기" stays off; the status line says what runs and what waits behind it.
    void controlsFollowTheEngineState_data() {
        using Pass = EngineState::Pass;
        // One row per engine state, with what each control and the status line must show for it.
        QTest::addColumn<EngineState>("state");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<bool>("stopEnabled");
        QTest::addColumn<bool>("dayPanelEnabled");
        QTest::addColumn<QString>("lastCommand");
        QTest::addColumn<QString>("stateText"); // before the status proper
        const QString stop = QStringLiteral("작업종료");
        const QString start = QStringLiteral("작업시작");
        // A default EngineState is idle: Start on, Stop off, day panel on, and no state text
        // before the status.
        QTest::newRow("idle") << EngineState{} << true << false << true << stop << QString();
        QTest::newRow("working between passes")
            << EngineState{.working = true} << false << true << false << start << QString();
        QTest::newRow("work pass") << EngineState{.working = true, .pass = Pass::Work} << false << true
                                   << false << start << QStringLiteral("작업 전송 중");
        QTest::newRow("work pass, Stop waiting")
            << EngineState{.working = true, .pass = Pass::Work, .commandsWaiting = 1, .stopsWaiting = 1}
            << false << true << false << start
            << QStringLiteral("작업종료 대기 중 (전송 마무리)   |   대기 중인 명령 1건");
        // An asked-for upload turns the day panel off while Start stays on, since no work is
        // running.
        QTest::newRow("upload of the list posted") << EngineState{.uploadAsked = true, .commandsWaiting = 1}
                                                   << true << false << false << stop << QString();
        QTest::newRow("upload of the list runs")
            << EngineState{.pass = Pass::Upload, .uploadAsked = true} << true << false << false << stop
            << QStringLiteral("영상 업로드 중");
        QTest::newRow("upload runs, commands behind it")
            << EngineState{.pass = Pass::Upload, .uploadAsked = true, .commandsWaiting = 2} << true << false
            << false << stop << QStringLiteral("영상 업로드 중   |   대기 중인 명령 2건");
        // Closing turns off both buttons, Stop included, even though a work pass is still marked.
        QTest::newRow("closing") << EngineState{.working = true, .pass = Pass::Work, .closing = true} << false
                                 << false << false << start << QStringLiteral("종료 중");
    }
    void controlsFollowTheEngineState() {
        QFETCH(EngineState, state);
        QFETCH(bool, startEnabled);
        QFETCH(bool, stopEnabled);
        QFETCH(bool, dayPanelEnabled);
        QFETCH(QString, lastCommand);
        QFETCH(QString, stateText);
        TestHome home;
        TestWindow window(home.config());
        // Not shown: the engine, never started up, tells nothing of its own meanwhile.
        emit window.engine().stateChanged(state);
        // Delivers posted events so any deferred handling of the signal has run before the checks.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(control<QPushButton>(window, object_names::startButton)->isEnabled(), startEnabled);
        QCOMPARE(control<QPushButton>(window, object_names::stopButton)->isEnabled(), stopEnabled);
        QCOMPARE(control<QGroupBox>(window, object_names::dayPanel)->isEnabled(), dayPanelEnabled);
        QCOMPARE(control<QLabel>(window, object_names::lastCommand)->text(), lastCommand);
        // isVisibleTo is used because the window is never shown; the progress widget is visible
        // exactly when a pass is running.
        QCOMPARE(control<QWidget>(window, object_names::uploadProgress)->isVisibleTo(&window),
                 state.pass != EngineState::Pass::None);
        // The status part when no status was ever emitted; any state text is joined in front with
        // "   |   ".
        const QString status = QStringLiteral("전송 대기 -   |   최근 업로드 없음");
        QCOMPARE(control<QLabel>(window, object_names::statusLine)->text(),
                 stateText.isEmpty() ? status : stateText + QStringLiteral("   |   ") + status);
    }

    // Weeks of unattended work do not grow the history pane without bound: it keeps the newest lines.
    void historyPaneKeepsTheNewestLines() {
        TestHome home;
        TestWindow window(home.config());
        for (int line = 1; line <= 5100; ++line)
            window.engine().history().add(QString::number(line));
        const auto* pane = control<QPlainTextEdit>(window, object_names::historyPane);
        QCOMPARE(pane->blockCount(), 5000);
        QCOMPARE(pane->toPlainText().split('\n').last(), QStringLiteral("5100"));
    }

    void startUpFetchesAddressesThenShowsSettings() {
        TestCertificate certificate;
        // An HTTPS server on loopback, signed by the test certificate, that answers 401 unless the
        // auth_key header carries the expected key.
        LoopbackServer service(
            [](httplib::Server& server) {
                server.Post("/cctvs/base", [](const httplib::Request& request, httplib::Response& response) {
                    if (request.get_header_value("auth_key") != "test-key") {
                        response.status = 401;
                        return;
                    }
                    // The reply holds a base URL on port 9 and a list path; the address must be
                    // stored, and nothing ever connects to it here.
                    response.set_content(
                        "{\"CCTV_BaseURL_New\":\"http://127.0.0.1:9\",\"CCTV_List_Upload_New\":\"l\"}",
                        "application/json");
                });
            },
            &certificate);
        TestHome home;
        home.writeSettings("[CCTV]\nsave_dir=/recordings\n");
        EngineConfig config = home.config();
        // The origin points at the loopback server, and extraAuthorities lets the engine trust its
        // certificate.
        config.addressService.origin = QString::fromUtf8(service.url(""));
        config.extraAuthorities = certificate.authorityPem();
        TestWindow window(config);
        window.show();
        QTRY_COMPARE(control<QLineEdit>(window, object_names::recordingsRootBox)->text(),
                     QStringLiteral("/recordings"));
        // The settings give only save_dir, so retention falls back to 40 and the rate to "제한 없음".
        QCOMPARE(control<QLineEdit>(window, object_names::retentionBox)->text(), QStringLiteral("40"));
        QCOMPARE(control<QLineEdit>(window, object_names::maxKbpsBox)->text(), QStringLiteral("제한 없음"));
        // The base URL from the reply is the one the engine now holds.
        QCOMPARE(engineValue(window, [](const Engine& engine) { return engine.addresses().baseUrl; }),
                 QStringLiteral("http://127.0.0.1:9"));
        // An empty log shows the fetch and the settings read both went through without a failure.
        QVERIFY(home.logMessages().isEmpty());
    }
};

// With the widgets module in use, QTEST_MAIN runs the slots under a QApplication, which every
// widget here needs.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
