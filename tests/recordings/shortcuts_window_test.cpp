/*
 * Drives the main window Tfrm_Main end to end as an operator would, through child widgets and
 * actions found by name. init builds a RecordingsHome with clips of differing ages in today's and
 * yesterday's folders and gives the window a fixed clock. It also routes every file URL the
 * desktop would open to OpenedUrls, so opening can be checked without a viewer. Each test first
 * clicks the settings load button, then picks a day and loads it; ledger lines written into the
 * home decide which rows read as sent. cleanup tears everything down so the next test starts from
 * a fresh home and window.
 */
#include "recording_files.h"
#include "window_controls.h"
#include "workstation_fixture.h"

#include "recordings/upload_list.h"
#include "unt_main.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace cycle;

using namespace Qt::Literals::StringLiterals;

namespace {

// The same moment the window's clock returns in init, so each clip's age is measured from it.
const QDateTime now(QDate(2024, 3, 5), QTime(12, 0));
const QDate today = now.date();
const QDate yesterday = today.addDays(-1);

const QString cam1 = u"1234567890_cam1.mp4"_s;
const QString cam2 = u"2222222222_cam2.mp4"_s;
// Written five minutes before now, under the sixteen-minute settle age, so it never appears in
// today's list of two rows.
const QString stillRecording = u"3333333333_cam3.mp4"_s;

} // namespace

// Stands in for the desktop's "open" action: Qt hands every file URL to it instead of a viewer.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    // Q_INVOKABLE because setUrlHandler calls the method by name through the meta-object system.
    Q_INVOKABLE void open(const QUrl& url) { urls << url; }
};

class ShortcutsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadShowsTheSettledRecordingsOfTheChosenDay();
    void markNotSentFromTheContextMenu();
    void viewRecording_data();
    void viewRecording();
    void openRecordingsLocation();
    void invoiceEditIsCommittedBeforeTheListIsRead();

private:
    QString root() const { return m_home->recordingsRoot(); }
    QString ledger() const { return RecordingsHome::ledgerName(today); }
    template <typename T> T* child(const QString& name) const { return control<T>(*m_window, name); }
    QTableView* tv() const { return child<QTableView>(u"tv"_s); }
    QAbstractItemModel* list() const { return tv()->model(); }
    QString cell(int row, int column) const { return list()->index(row, column).data().toString(); }
    // Returns -1 when no row shows the file; the tests find rows by name rather than assuming a
    // position.
    int rowOf(const QString& fileName) const;

    void loadSettings();
    void loadDay(const QDate& day);
    void writeLedger(const QStringList& sentFiles) const;

    std::unique_ptr<RecordingsHome> m_home;
    std::unique_ptr<Tfrm_Main> m_window;
    OpenedUrls m_opened;
};

int ShortcutsWindowTest::rowOf(const QString& fileName) const {
    for (int row = 0; row < list()->rowCount(); ++row) {
        if (cell(row, UploadListModel::tv_FileName) == fileName)
            return row;
    }
    return -1;
}

// Runs before each test function, so every test gets its own home, folders and window.
void ShortcutsWindowTest::init() {
    m_home = std::make_unique<RecordingsHome>();
    const QString todayFolder = root() + u"/20240305"_s;
    const QString yesterdayFolder = root() + u"/20240304"_s;
    QVERIFY(QDir().mkpath(todayFolder));
    QVERIFY(QDir().mkpath(yesterdayFolder));
    // cam1 is twenty minutes old and cam2 forty, so both are past the settle age.
    QVERIFY(writeClip(todayFolder + u'/' + cam1, now.addSecs(-20 * 60)));
    QVERIFY(writeClip(todayFolder + u'/' + cam2, now.addSecs(-40 * 60)));
    QVERIFY(writeClip(todayFolder + u'/' + stillRecording, now.addSecs(-5 * 60)));
    QVERIFY(writeClip(yesterdayFolder + u"/4444444444_a.mp4"_s, now.addDays(-1)));

    // The address service is refused at once, so the program keeps its own folder as home.
    WorkstationConfig config = m_home->config();
    config.timings.now = [] { return now; };
    config.timings.pacingMs = 10;
    m_window = std::make_unique<Tfrm_Main>(std::move(config));
    // m_opened outlives each test, so URLs recorded during an earlier test are cleared once the
    // handler is set.
    QDesktopServices::setUrlHandler(u"file"_s, &m_opened, "open");
    m_opened.urls.clear();

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Start-up sets the picker to today, then runs the address request to its end.
    QTRY_COMPARE(child<QDateEdit>(u"cxDE_History_day"_s)->date(), today);
}

// The handler is removed before the window goes, and the window is destroyed before the home it
// was built from.
void ShortcutsWindowTest::cleanup() {
    QDesktopServices::unsetUrlHandler(u"file"_s);
    m_window.reset();
    m_home.reset();
}

// The path edit must then show the recordings root, and every test that loads a day calls this
// first.
void ShortcutsWindowTest::loadSettings() {
    QTest::mouseClick(child<QPushButton>(u"cxBtn_Load_Ini"_s), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(u"cxEdt_SavePath"_s)->text(), root());
}

void ShortcutsWindowTest::loadDay(const QDate& day) {
    child<QDateEdit>(u"cxDE_History_day"_s)->setDate(day);
    QTest::mouseClick(child<QPushButton>(u"cxBtn_Load_Video"_s), Qt::LeftButton);
}

// Each sent file becomes a "name=1" line ended by CR LF, the form the marking reads as sent.
void ShortcutsWindowTest::writeLedger(const QStringList& sentFiles) const {
    QByteArray lines;
    for (const QString& name : sentFiles)
        lines += name.toUtf8() + "=1\r\n";
    m_home->writeFile(ledger(), lines);
}

void ShortcutsWindowTest::loadShowsTheSettledRecordingsOfTheChosenDay() {
    loadSettings();
    writeLedger({cam2});

    // Yesterday's folder holds one day-old clip, which is listed with that day's date.
    loadDay(yesterday);
    QCOMPARE(list()->rowCount(), 1);
    QCOMPARE(cell(0, UploadListModel::tv_FileName), u"4444444444_a.mp4"_s);
    QCOMPARE(cell(0, UploadListModel::tv_Date), u"2024-03-04"_s);

    loadDay(today);
    QCOMPARE(list()->rowCount(), 2);
    const int first = rowOf(cam1);
    const int second = rowOf(cam2);
    QVERIFY(first >= 0 && second >= 0);
    const auto shown = [&](int row) {
        QStringList texts;
        for (int column = 0; column < list()->columnCount(); ++column)
            texts << cell(row, column);
        return texts;
    };
    // The first column shows the row index plus one. cam1 has no ledger line, so its flag is N,
    // while cam2's line marks it Y.
    QCOMPARE(shown(first), (QStringList{QString::number(first + 1), u"2024-03-05"_s, u"1234-5678-90"_s, cam1,
                                        u"N"_s, u"업로드 진행전"_s}));
    QCOMPARE(shown(second), (QStringList{QString::number(second + 1), u"2024-03-05"_s, u"2222-2222-22"_s,
                                         cam2, u"Y"_s, u"업로드 완료"_s}));
    // The columns were sized to what they hold, so the whole file name shows.
    const QAbstractItemView* view = tv();
    // Comparing with the view's own size hint checks that the column was widened to fit its
    // contents.
    QVERIFY(tv()->columnWidth(UploadListModel::tv_FileName) >=
            view->sizeHintForColumn(UploadListModel::tv_FileName));
}

void ShortcutsWindowTest::markNotSentFromTheContextMenu() {
    loadSettings();
    writeLedger({cam1, cam2});
    loadDay(today);
    // Both rows were sent; the second one is marked, whichever file the folder listed second.
    const int marked = 1;
    QCOMPARE(cell(0, UploadListModel::tv_Upload_YN), u"Y"_s);
    QCOMPARE(cell(marked, UploadListModel::tv_Upload_YN), u"Y"_s);

    // A right click focuses the row, then the platform asks for the context menu.
    QWidget* viewport = tv()->viewport();
    const QPoint at = tv()->visualRect(list()->index(marked, UploadListModel::tv_FileName)).center();
    // The right click makes the row current, and the menu action works on the current row.
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    QCOMPARE(tv()->currentIndex().row(), marked);
    // A mouse click does not raise a context menu event, so one is built at the same point and
    // sent to the viewport.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &request);
    auto* menu = child<QMenu>(u"PopupMenu1"_s);
    QTRY_VERIFY(menu->isVisible());
    QAction* markNotSent = child<QAction>(u"N1"_s);
    QCOMPARE(markNotSent->text(), u"상태변경(미전송)"_s);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(markNotSent).center());

    // Only the flag changes: the message stays, the other row stays Y, and the ledger keeps both
    // lines, so marking a row not-sent never rewrites the ledger.
    QCOMPARE(cell(marked, UploadListModel::tv_Upload_YN), u"N"_s);
    QCOMPARE(cell(marked, UploadListModel::tv_Msg), u"업로드 완료"_s);
    QCOMPARE(cell(0, UploadListModel::tv_Upload_YN), u"Y"_s);
    QCOMPARE(m_home->readFile(ledger()), cam1.toUtf8() + "=1\r\n" + cam2.toUtf8() + "=1\r\n");
}

void ShortcutsWindowTest::viewRecording_data() {
    QTest::addColumn<QString>("focused"); // the file of the focused row; empty: no row focused
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("opened");

    QTest::newRow("focused row") << cam1 << false << true;
    QTest::newRow("no focused row") << QString() << false << false;
    QTest::newRow("file deleted since the list was built") << cam1 << true << false;
}

void ShortcutsWindowTest::viewRecording() {
    QFETCH(QString, focused);
    QFETCH(bool, deleted);
    QFETCH(bool, opened);

    loadSettings();
    loadDay(today);
    QCOMPARE(list()->rowCount(), 2);
    // With no focused row the current index stays invalid, which the next line checks.
    if (!focused.isEmpty())
        tv()->setCurrentIndex(list()->index(rowOf(focused), UploadListModel::tv_FileName));
    QCOMPARE(tv()->currentIndex().isValid(), !focused.isEmpty());
    const QString path = root() + u"/20240305/"_s + focused;
    if (deleted)
        QVERIFY(QFile::remove(path));

    QAction* view = child<QAction>(u"N2"_s);
    QCOMPARE(view->text(), u"영상보기"_s);
    // Triggering the action directly needs no menu; the handler records a URL only if one is
    // opened.
    view->trigger();
    // Only a focused row whose file still exists opens anything, and then it opens exactly that
    // file's local URL.
    QCOMPARE(m_opened.urls, opened ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>());
}

void ShortcutsWindowTest::openRecordingsLocation() {
    auto* open = child<QPushButton>(u"cxBtn_OpenDir"_s);
    QTest::mouseClick(open, Qt::LeftButton);
    // Before the settings are loaded, clicking the button opens nothing.
    QCOMPARE(m_opened.urls, QList<QUrl>());

    loadSettings();
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(root())});
}

void ShortcutsWindowTest::invoiceEditIsCommittedBeforeTheListIsRead() {
    loadSettings();
    writeLedger({cam2});
    loadDay(today);
    const int row = rowOf(cam1);
    const QModelIndex invoice = list()->index(row, UploadListModel::tv_InvoiceNo);
    tv()->setCurrentIndex(invoice);
    tv()->edit(invoice);
    // The open editor is the index widget for the cell. Typing fills the editor, but the model
    // keeps the old number until the edit is committed.
    auto* editor = qobject_cast<QLineEdit*>(tv()->indexWidget(invoice));
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, u"9876-5432-10"_s);
    QCOMPARE(invoice.data().toString(), u"1234-5678-90"_s);

    // An upload pass reads the list: the edit in progress is committed first. No storage server is
    // known, so the pass sends nothing and the row says why.
    auto* upload = child<QPushButton>(u"cxBtn_Self_Upload"_s);
    // Starting an upload pass commits the edit before the list is read.
    QTest::mouseClick(upload, Qt::LeftButton);
    // Polls until the pass is over and the button can be used again.
    QTRY_VERIFY(upload->isEnabled() && !m_window->workstation().passRunning());

    QCOMPARE(invoice.data().toString(), u"9876-5432-10"_s);
    QVERIFY(!tv()->indexWidget(invoice));
    QCOMPARE(cell(row, UploadListModel::tv_FileName), cam1);
    // Only the start of the message is fixed; the rest depends on how the request failed.
    QVERIFY(cell(row, UploadListModel::tv_Msg).startsWith(u"전송 실패 : REST request failed: "_s));
    QCOMPARE(cell(row, UploadListModel::tv_Upload_YN), u"N"_s);
}

// This file builds its own executable, with its own main and application object.
QTEST_MAIN(ShortcutsWindowTest)

#include "shortcuts_window_test.moc"
