/*
 * Drives the main window by mouse, keyboard and context menu over a recordings home with fixed
 * clips and a fixed clock, then checks the shown rows, the day's ledger file and the URLs the
 * window asks the desktop to open. init builds a fresh home with a today folder and a yesterday
 * folder and opens a window; cleanup removes the URL handler, then drops the window and the home.
 * Most tests first reload settings, may write the ledger, then load a day, and only then act,
 * calling settle after each gesture before reading the list. The view's model gives rows in shown
 * order (sorted and searched), while uploadList() on the window gives every row of the day in
 * upload order; tests compare the two.
 */
#include "engine_fixture.h"
#include "object_names.h"
#include "recording_files.h"
#include "storage_server.h"
#include "test_system.h"
#include "window_controls.h"

#include "test_window.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;

using namespace Qt::Literals::StringLiterals;

namespace {

// Fed to timings.now in openWindow, so clip ages such as "settled" or "still being recorded" are
// measured from noon on 5 March 2024 whatever the real time is.
const QDateTime now(QDate(2024, 3, 5), QTime(12, 0));
const QDate today = now.date();
const QDate yesterday = today.addDays(-1);

// The first ten digits come back as the invoice column: cam1 shows as 1234-5678-90. stillRecording
// is written five minutes before now and is expected never to be listed.
const QString cam1 = u"1234567890_cam1.mp4"_s;
const QString cam2 = u"2222222222_cam2.mp4"_s;
const QString stillRecording = u"3333333333_cam3.mp4"_s;

} // namespace

// Stands in for the desktop's "open" action: Qt hands every file URL to it instead of a viewer.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // URLs in the order they were asked for; openWindow clears it so each window starts from none.
    QList<QUrl> urls;
    // Q_INVOKABLE because QDesktopServices::setUrlHandler calls the handler by the method name
    // "open".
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
    void searchFiltersAsYouType_data();
    void searchFiltersAsYouType();
    void enterSearchesTheOtherDays_data();
    void enterSearchesTheOtherDays();
    void commandsReachTheShownRowWhateverSortAndSearch();

private:
    // Empty until loadSettings has run; init has already opened a window by then.
    QString root() const { return m_home->recordingsRoot(); }
    // Always today's ledger: writeLedger and the ledger checks never touch another day's.
    QString ledger() const { return RecordingsHome::ledgerName(today); }
    template <typename T> T* child(const QString& name) const { return control<T>(*m_window, name); }
    // The table's model, not uploadList(): row indexes here follow the current sort and search.
    QTableView* tv() const { return child<QTableView>(object_names::uploadList); }
    QAbstractItemModel* list() const { return tv()->model(); }
    QString cell(int row, int column) const { return list()->index(row, column).data().toString(); }
    int rowOf(const QString& fileName) const;
    QStringList shownFiles() const;
    QLineEdit* searchBox() const { return child<QLineEdit>(object_names::searchBox); }
    QString lastHistoryLine() const {
        return child<QPlainTextEdit>(object_names::historyPane)->toPlainText().split(u'\n').last();
    }

    void openWindow(EngineConfig config);
    void loadSettings();
    void clickHeader(int column);
    void chooseFromContextMenu(int shownRow, const QString& item);
    void loadDay(const QDate& day);
    void writeLedger(const QStringList& sentFiles) const;

    std::unique_ptr<RecordingsHome> m_home;
    std::unique_ptr<TestWindow> m_window;
    OpenedUrls m_opened;
};

// Linear scan of the shown rows; -1 when the file is filtered out or not listed, which callers
// pass on as an invalid index.
int ShortcutsWindowTest::rowOf(const QString& fileName) const {
    for (int row = 0; row < list()->rowCount(); ++row) {
        if (cell(row, UploadListModel::FileNameColumn) == fileName)
            return row;
    }
    return -1;
}

// Shown order, so a test can read back exactly what a sort or a search did.
QStringList ShortcutsWindowTest::shownFiles() const {
    QStringList files;
    for (int row = 0; row < list()->rowCount(); ++row)
        files << cell(row, UploadListModel::FileNameColumn);
    return files;
}

// Folder names 20240305 and 20240304 match today and yesterday. cam1 is 20 minutes old, cam2 40,
// stillRecording 5; the yesterday clip is a full day old.
void ShortcutsWindowTest::init() {
    m_home = std::make_unique<RecordingsHome>();
    const QString todayFolder = root() + u"/20240305"_s;
    const QString yesterdayFolder = root() + u"/20240304"_s;
    QVERIFY(QDir().mkpath(todayFolder));
    QVERIFY(QDir().mkpath(yesterdayFolder));
    QVERIFY(writeClip(todayFolder + u'/' + cam1, now.addSecs(-20 * 60)));
    QVERIFY(writeClip(todayFolder + u'/' + cam2, now.addSecs(-40 * 60)));
    QVERIFY(writeClip(todayFolder + u'/' + stillRecording, now.addSecs(-5 * 60)));
    QVERIFY(writeClip(yesterdayFolder + u"/4444444444_a.mp4"_s, now.addDays(-1)));

    // The address service is refused at once, so the program keeps its own folder as home.
    openWindow(m_home->config());
}

// The old window is destroyed before the new one is built on the same home. The handler is set
// again each time, so commandsReachTheShownRowWhateverSortAndSearch, which opens a second window,
// still records its URLs.
void ShortcutsWindowTest::openWindow(EngineConfig config) {
    config.timings.now = [] { return now; };
    config.timings.pacingMs = 10;
    m_window.reset();
    m_window = std::make_unique<TestWindow>(std::move(config));
    QDesktopServices::setUrlHandler(u"file"_s, &m_opened, "open");
    m_opened.urls.clear();

    m_window->show();
    // The context menu and header clicks below need real geometry, which an unexposed window
    // lacks.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Start-up sets the picker to today, then runs the address request to its end.
    QTRY_COMPARE(child<QDateEdit>(object_names::dayPicker)->date(), today);
    settle(*m_window);
}

// The handler goes first, so nothing reaches m_opened while the window is being torn down.
void ShortcutsWindowTest::cleanup() {
    QDesktopServices::unsetUrlHandler(u"file"_s);
    m_window.reset();
    m_home.reset();
}

void ShortcutsWindowTest::loadSettings() {
    QTest::mouseClick(child<QPushButton>(object_names::reloadSettingsButton), Qt::LeftButton);
    settle(*m_window);
    // Later steps build paths from root(), so the box must already show it.
    QCOMPARE(child<QLineEdit>(object_names::recordingsRootBox)->text(), root());
}

void ShortcutsWindowTest::loadDay(const QDate& day) {
    // The date must be set before the click: the load reads the picker.
    child<QDateEdit>(object_names::dayPicker)->setDate(day);
    QTest::mouseClick(child<QPushButton>(object_names::loadDayButton), Qt::LeftButton);
    settle(*m_window);
}

// Replaces the ledger with one "name=1" line per file, CRLF ended; written before loadDay so the
// load reads it.
void ShortcutsWindowTest::writeLedger(const QStringList& sentFiles) const {
    QByteArray lines;
    for (const QString& name : sentFiles)
        lines += name.toUtf8() + "=1\r\n";
    m_home->writeFile(ledger(), lines);
}

void ShortcutsWindowTest::loadShowsTheSettledRecordingsOfTheChosenDay() {
    loadSettings();
    writeLedger({cam2});

    loadDay(yesterday);
    // Only the yesterday clip; today's clips do not leak into another day.
    QCOMPARE(list()->rowCount(), 1);
    QCOMPARE(cell(0, UploadListModel::FileNameColumn), u"4444444444_a.mp4"_s);
    QCOMPARE(cell(0, UploadListModel::DateColumn), u"2024-03-04"_s);

    loadDay(today);
    // Two rows, not three: stillRecording is too fresh to be listed.
    QCOMPARE(list()->rowCount(), 2);
    // The folder's order is not fixed, so rows are found by name; the number column then reads
    // shown row plus one.
    const int first = rowOf(cam1);
    const int second = rowOf(cam2);
    QVERIFY(first >= 0 && second >= 0);
    const auto shown = [&](int row) {
        QStringList texts;
        for (int column = 0; column < list()->columnCount(); ++column)
            texts << cell(row, column);
        return texts;
    };
    // Columns in order: number, date, invoice, file name, sent flag, message. cam2 is in the
    // ledger, so it reads Y and completed.
    QCOMPARE(shown(first), (QStringList{QString::number(first + 1), u"2024-03-05"_s, u"1234-5678-90"_s, cam1,
                                        u"N"_s, u"업로드 진행전"_s}));
    QCOMPARE(shown(second), (QStringList{QString::number(second + 1), u"2024-03-05"_s, u"2222-2222-22"_s,
                                         cam2, u"Y"_s, u"업로드 완료"_s}));
    // The columns were sized to what they hold, so the whole file name shows.
    const QAbstractItemView* view = tv();
    QVERIFY(tv()->columnWidth(UploadListModel::FileNameColumn) >=
            view->sizeHintForColumn(UploadListModel::FileNameColumn));
}

void ShortcutsWindowTest::markNotSentFromTheContextMenu() {
    loadSettings();
    writeLedger({cam1, cam2});
    loadDay(today);
    // Both rows were sent; the second one is marked, whichever file the folder listed second.
    const int marked = 1;
    QCOMPARE(cell(0, UploadListModel::SentColumn), u"Y"_s);
    QCOMPARE(cell(marked, UploadListModel::SentColumn), u"Y"_s);

    // A right click focuses the row, then the platform asks for the context menu.
    QWidget* viewport = tv()->viewport();
    const QPoint at = tv()->visualRect(list()->index(marked, UploadListModel::FileNameColumn)).center();
    // Clicking sets the current row; the test then sends the context menu event itself, since
    // QTest's click does not raise one.
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    QCOMPARE(tv()->currentIndex().row(), marked);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &request);
    auto* menu = child<QMenu>(object_names::rowMenu);
    QTRY_VERIFY(menu->isVisible());
    QAction* markNotSent = child<QAction>(object_names::markNotSentAction);
    QCOMPARE(markNotSent->text(), u"상태변경(미전송)"_s);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(markNotSent).center());
    settle(*m_window);

    // Only the marked row flips to N; its message stays, and the ledger below still holds both
    // lines, so marking changes the list, not the file.
    QCOMPARE(cell(marked, UploadListModel::SentColumn), u"N"_s);
    QCOMPARE(cell(marked, UploadListModel::MessageColumn), u"업로드 완료"_s);
    QCOMPARE(cell(0, UploadListModel::SentColumn), u"Y"_s);
    QCOMPARE(m_home->readFile(ledger()), cam1.toUtf8() + "=1\r\n" + cam2.toUtf8() + "=1\r\n");
}

void ShortcutsWindowTest::viewRecording_data() {
    // Three cases: a focused row that opens, no focused row, and a focused row whose file was
    // deleted after the list was read; only the first opens anything.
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
    if (!focused.isEmpty())
        tv()->setCurrentIndex(list()->index(rowOf(focused), UploadListModel::FileNameColumn));
    QCOMPARE(tv()->currentIndex().isValid(), !focused.isEmpty());
    // With no focused row this is the day folder itself, which must not be opened either.
    const QString path = root() + u"/20240305/"_s + focused;
    if (deleted)
        QVERIFY(QFile::remove(path));

    QAction* view = child<QAction>(object_names::playAction);
    QCOMPARE(view->text(), u"영상보기"_s);
    view->trigger();
    QCOMPARE(m_opened.urls, opened ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>());
}

void ShortcutsWindowTest::openRecordingsLocation() {
    // Before settings are loaded no root is known, so the first click opens nothing; after
    // loadSettings the root opens.
    auto* open = child<QPushButton>(object_names::openRecordingsButton);
    QTest::mouseClick(open, Qt::LeftButton);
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
    const QModelIndex invoice = list()->index(row, UploadListModel::InvoiceColumn);
    tv()->setCurrentIndex(invoice);
    tv()->edit(invoice);
    auto* editor = qobject_cast<QLineEdit*>(tv()->indexWidget(invoice));
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, u"9876-5432-10"_s);
    // Typed text sits in the editor only; the model still holds the invoice taken from the file
    // name.
    QCOMPARE(invoice.data().toString(), u"1234-5678-90"_s);

    // An upload pass reads the list: the edit in progress is committed first. No storage server is
    // known, so the pass sends nothing and the row says why.
    auto* upload = child<QPushButton>(object_names::uploadButton);
    QTest::mouseClick(upload, Qt::LeftButton);
    settle(*m_window);

    // The upload click committed the edit and closed the editor before the pass read the row.
    QCOMPARE(invoice.data().toString(), u"9876-5432-10"_s);
    QVERIFY(!tv()->indexWidget(invoice));
    QCOMPARE(cell(row, UploadListModel::FileNameColumn), cam1);
    QVERIFY(cell(row, UploadListModel::MessageColumn).startsWith(u"전송 실패 : REST request failed: "_s));
    QCOMPARE(cell(row, UploadListModel::SentColumn), u"N"_s);
}

void ShortcutsWindowTest::clickHeader(int column) {
    QHeaderView* header = tv()->horizontalHeader();
    // sectionViewportPosition follows any horizontal scroll, so the click lands mid-section in the
    // header viewport's coordinates.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// A right click on a shown row, then an item of the menu that opens.
void ShortcutsWindowTest::chooseFromContextMenu(int shownRow, const QString& item) {
    QWidget* viewport = tv()->viewport();
    const QPoint at = tv()->visualRect(list()->index(shownRow, UploadListModel::FileNameColumn)).center();
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &request);
    auto* menu = child<QMenu>(object_names::rowMenu);
    QTRY_VERIFY(menu->isVisible());
    // The item is found by its exact text; the test fails if the menu holds no such item.
    for (QAction* action : menu->actions()) {
        if (action->text() == item) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            settle(*m_window);
            return;
        }
    }
    QFAIL(qPrintable(u"no menu item "_s + item));
}

void ShortcutsWindowTest::searchFiltersAsYouType_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");

    // Search matches the invoice with or without hyphens, even hyphens where the number has none,
    // and file names in any case; a clip still being recorded cannot match because it is not
    // listed.
    QTest::newRow("invoice number with its hyphens") << u"1234-5678"_s << QStringList{cam1};
    QTest::newRow("invoice number without them") << u"34567890"_s << QStringList{cam1};
    QTest::newRow("hyphens where the number has none") << u"2222-22"_s << QStringList{cam2};
    QTest::newRow("part of the file name, any case") << u"CAM2"_s << QStringList{cam2};
    QTest::newRow("common to both") << u".mp4"_s << QStringList{cam1, cam2};
    QTest::newRow("nothing answers") << u"9999"_s << QStringList();
    QTest::newRow("a clip still being recorded is not listed") << u"3333"_s << QStringList();
}

void ShortcutsWindowTest::searchFiltersAsYouType() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);

    // The label is the search box's buddy and shares its accessible name, so a screen reader
    // announces the box.
    QCOMPARE(child<QLabel>(object_names::searchLabel)->text(), u"송장번호 검색"_s);
    QCOMPARE(child<QLabel>(object_names::searchLabel)->buddy(), searchBox());
    QCOMPARE(searchBox()->accessibleName(), u"송장번호 검색"_s);
    loadSettings();
    loadDay(today);
    QCOMPARE(list()->rowCount(), 2);

    QTest::keyClicks(searchBox(), typed);
    QStringList files = shownFiles();
    files.sort();
    QCOMPARE(files, shown);

    // Esc clears the box and the whole day shows again.
    QTest::keyClick(searchBox(), Qt::Key_Escape);
    QCOMPARE(searchBox()->text(), QString());
    QCOMPARE(list()->rowCount(), 2);
}

void ShortcutsWindowTest::enterSearchesTheOtherDays_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("listedDay");
    // The day the picker ends on, and the one row shown and selected there.
    QTest::addColumn<QString>("selected"); // empty: no other day was listed

    // 5555555555 settled on 2 March (3 days), 1 March and 29 February; 3 March is only a minute
    // old. The newest settled day, 2 March, wins.
    QTest::newRow("newest settled day within retention")
        << u"5555-5555"_s << QDate(2024, 3, 2) << u"5555555555_pack.mp4"_s;
    QTest::newRow("by file name") << u"PACK"_s << QDate(2024, 3, 2) << u"5555555555_pack.mp4"_s;
    // 6666666666 sits only in a folder 64 days old, past the 40 kept, so the picker stays on
    // today.
    QTest::newRow("only past the retention period") << u"6666666666"_s << today << QString();
    QTest::newRow("nowhere") << u"0000000"_s << today << QString();
    // "1234" still matches cam1 on today, so Enter leaves the listed day alone.
    QTest::newRow("rows left on the listed day") << u"1234"_s << today << QString();
}

void ShortcutsWindowTest::enterSearchesTheOtherDays() {
    QFETCH(QString, typed);
    QFETCH(QDate, listedDay);
    QFETCH(QString, selected);

    const auto add = [&](const QString& folder, const QString& name, const QDateTime& lastWrite) {
        QVERIFY(QDir().mkpath(root() + u'/' + folder));
        QVERIFY(writeClip(root() + u'/' + folder + u'/' + name, lastWrite));
    };
    // The same invoice three, four and five days back, two days back only still being written,
    // and once long past the 40 days kept.
    add(u"20240302"_s, u"1111111111_other.mp4"_s, now.addDays(-3));
    add(u"20240302"_s, u"5555555555_pack.mp4"_s, now.addDays(-3));
    add(u"20240301"_s, u"5555555555_earlier.mp4"_s, now.addDays(-4));
    add(u"20240229"_s, u"5555555555_pack.mp4"_s, now.addDays(-5));
    add(u"20240303"_s, u"5555555555_late.mp4"_s, now.addSecs(-60));
    add(u"20240101"_s, u"6666666666_old.mp4"_s, now.addDays(-64));
    loadSettings();
    loadDay(today);

    QTest::keyClicks(searchBox(), typed);
    QTest::keyClick(searchBox(), Qt::Key_Return);
    settle(*m_window);

    QCOMPARE(child<QDateEdit>(object_names::dayPicker)->date(), listedDay);
    if (selected.isEmpty()) {
        // The "no result" history line appears exactly when the filtered list is empty: "1234"
        // leaves a row and adds no line.
        QCOMPARE(lastHistoryLine() == u"검색 결과 없음 : "_s + typed, list()->rowCount() == 0);
        return;
    }
    // The whole other day was loaded, but the search keeps only the match shown, current, selected
    // and scrolled into view.
    QCOMPARE(m_window->uploadList().rowCount(), 2); // the whole day was loaded
    QCOMPARE(shownFiles(), QStringList{selected});
    QCOMPARE(cell(tv()->currentIndex().row(), UploadListModel::FileNameColumn), selected);
    QCOMPARE(tv()->selectionModel()->selectedRows().size(), 1);
    QVERIFY(tv()->viewport()->rect().intersects(tv()->visualRect(tv()->currentIndex())));
}

// Replaces init's window with one that knows a storage server, so an upload really sends.
void ShortcutsWindowTest::commandsReachTheShownRowWhateverSortAndSearch() {
    StorageServer storage;
    TestAddressService service(storage.baseUrl());
    EngineConfig config = m_home->config();
    service.configure(config);
    openWindow(config);
    QTRY_COMPARE(child<QLineEdit>(object_names::recordingsRootBox)->text(), root());
    // Eleven clips of the day, every one sent already; the list takes them in the folder's order.
    const QString folder = root() + u"/20240305"_s;
    QStringList files{cam1, cam2};
    for (int i = 1; i <= 9; ++i) {
        // arg pads i to two digits, so i = 1 gives 7777777701_extra.mp4, ten digits before the
        // underscore like the other clips.
        files << u"77777777%1_extra.mp4"_s.arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(writeClip(folder + u'/' + files.last(), now.addSecs(-30 * 60)));
    }
    writeLedger(files);
    loadDay(today);
    QStringList uploadOrder;
    for (const UploadRow& row : m_window->uploadList().rows())
        uploadOrder << row.fileName;
    // cam1, cam2 and the nine extras; stillRecording stays out.
    QCOMPARE(uploadOrder.size(), 11);

    // A header click sorts by its column, the next one the other way round; numbers as numbers.
    QStringList byName = files;
    byName.sort();
    clickHeader(UploadListModel::FileNameColumn);
    QCOMPARE(shownFiles(), byName);
    clickHeader(UploadListModel::FileNameColumn);
    std::reverse(byName.begin(), byName.end());
    QCOMPARE(shownFiles(), byName);
    clickHeader(UploadListModel::NumberColumn);
    // The number column sorts as numbers: row 10 reads "11", not a text order where 10 and 11 come
    // before 2.
    QCOMPARE(shownFiles(), uploadOrder);
    QCOMPARE(cell(10, UploadListModel::NumberColumn), u"11"_s);
    clickHeader(UploadListModel::NumberColumn);
    QStringList lastFirst = uploadOrder;
    std::reverse(lastFirst.begin(), lastFirst.end());
    QCOMPARE(shownFiles(), lastFirst);

    // Last list row first, and only the nine extra clips: the first shown row is the last of them
    // in upload order, the second the one before it; neither is near the top of the list.
    QTest::keyClicks(searchBox(), u"_EXTRA"_s);
    // The search keeps the reversed number order, so extras runs from the last extra in upload
    // order backwards.
    QStringList extras = lastFirst.filter(u"_extra"_s);
    QCOMPARE(shownFiles(), extras);

    chooseFromContextMenu(0, u"상태변경(미전송)"_s);
    // Only the first shown row was marked; every other row, hidden ones included, stays sent.
    for (const UploadRow& row : m_window->uploadList().rows())
        QCOMPARE(row.sent, row.fileName != extras.at(0));

    chooseFromContextMenu(1, u"영상보기"_s);
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder + u'/' + extras.at(1))});
    m_opened.urls.clear();

    // Sorted and searched, the pass sends the one row marked, and nothing else.
    auto* upload = child<QPushButton>(object_names::uploadButton);
    QTest::mouseClick(upload, Qt::LeftButton);
    settle(*m_window);
    // The pass sends the one unsent row, found through sort and search, and row 0 then reads Y
    // again.
    QCOMPARE(storage.fileNames(), QStringList{extras.at(0)});
    QCOMPARE(cell(0, UploadListModel::SentColumn), u"Y"_s);

    // No file manager answers on the test's session bus, if there is one: the folder opens.
    if (const char* why = test_system::whyShownFolderIsNotSeen())
        QSKIP(why);
    // Opens the folder of the clip in shown row 1, which is the day folder.
    chooseFromContextMenu(1, u"폴더 열기"_s);
    QTRY_COMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

QTEST_MAIN(ShortcutsWindowTest)

#include "shortcuts_window_test.moc"
