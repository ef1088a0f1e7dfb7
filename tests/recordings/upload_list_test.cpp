/*
 * Tests the day list in two steps. loadDayRecordings fills an UploadListModel from the settled
 * files in one day's folder under the recordings root. markUploadStatus then sets each row's flag
 * and message from that day's ledger in the home's log folder. Each test builds a CoreHome, writes
 * clips of chosen ages and ledgers of chosen bytes, and compares rows turned into text by
 * describe. The rows show the marking rules. A "name=1" line marks a file sent, with names matched
 * regardless of case. A missing file is reported whatever its flag, and a sent flag is never
 * cleared. Marking only reads the ledger and logs only a ledger it cannot read.
 */
#include "log/line_list_file.h"
#include "recordings/upload_list.h"
#include "recordings_tests.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>

using namespace common;
using namespace logs;
using namespace recordings;

using namespace Qt::Literals::StringLiterals;

namespace {

const QDate day(2024, 3, 5);

// Encodes without a byte-order mark; the row that uses it puts the mark in front itself.
QByteArray utf16le(const QString& text) {
    return QStringEncoder(QStringConverter::Utf16LE).encode(text);
}

// One row as text, so a whole list compares in one go and a mismatch shows every column.
QString describe(const UploadRow& row) {
    return QStringList{row.date, row.invoiceNo, row.fileName, flagText(row), row.message}.join(u" | "_s);
}

// Sorts by the third field, the file name, in code-unit order, so the comparison does not rely on
// listing order.
QStringList rowsByName(const UploadListModel& list) {
    QStringList rows;
    for (const UploadRow& row : list.rows())
        rows << describe(row);
    std::sort(rows.begin(), rows.end(), [](const QString& a, const QString& b) {
        return a.section(u" | "_s, 2, 2) < b.section(u" | "_s, 2, 2);
    });
    return rows;
}

// Returns -1 when no row holds the file.
int rowOf(const UploadListModel& list, const QString& fileName) {
    for (int i = 0; i < list.rowCount(); ++i) {
        if (list.row(i).fileName == fileName)
            return i;
    }
    return -1;
}

} // namespace

class UploadListTest : public QObject {
    Q_OBJECT

private slots:
    void loadListsTheSettledFilesOfTheDay();
    void dayWithoutFolderGivesEmptyListAndNoLog_data();
    void dayWithoutFolderGivesEmptyListAndNoLog();
    void markFromLedger_data();
    void markFromLedger();
    void markUpdatesEveryRowInOneChange();
    void unreadableLedgerIsLogged();
    void modelKeepsItsContractThroughEveryOperation();
};

void UploadListTest::loadListsTheSettledFilesOfTheDay() {
    CoreHome home;
    const QString folder = home.dayFolder(day);
    const QDateTime settled = testNow().addSecs(-20 * 60);
    // All of these are listed: any extension, a dot-named file, and names with no underscore or
    // nothing before it. The last two kinds get an empty invoice number.
    for (const QString& name : {u"1234567890_20240305_101500.mp4"_s, u"abc.mp4"_s, u"_x.mp4"_s,
                                u"notes.txt"_s, u".hidden_1.mp4"_s, u"123456789012_cam2.avi"_s})
        QVERIFY(writeClip(folder + u'/' + name, settled));
    // This clip is fifteen minutes fifty-nine seconds old, one second short of the settle age, so
    // it is left out.
    QVERIFY(writeClip(folder + u"/5555555555_recording.mp4"_s, testNow().addSecs(-(15 * 60 + 59))));
    QVERIFY(QDir(folder).mkpath(u"6666666666_folder.mp4"_s));
    // The folder is old enough, so it is left out only for being a folder.
    QVERIFY(test_system::setFolderLastWrite(folder + u"/6666666666_folder.mp4"_s, settled));
    // Yesterday's file sits in another day's folder and never joins this day's list.
    QVERIFY(writeClip(home.dayFolder(day.addDays(-1)) + u"/7777777777_yesterday.mp4"_s, settled));

    // ".hidden_1.mp4" gives ".hidden", the text before its underscore, which is left as it is
    // because it has seven characters. Every row starts unsent with no message.
    const QStringList loaded{
        u"2024-03-05 | .hidden | .hidden_1.mp4 | N | "_s,
        u"2024-03-05 | 1234-5678-9012 | 123456789012_cam2.avi | N | "_s,
        u"2024-03-05 | 1234-5678-90 | 1234567890_20240305_101500.mp4 | N | "_s,
        u"2024-03-05 |  | _x.mp4 | N | "_s,
        u"2024-03-05 |  | abc.mp4 | N | "_s,
        u"2024-03-05 |  | notes.txt | N | "_s,
    };
    UploadListModel list;
    loadDayRecordings(home.state, day, list, home.log, home.timings);
    QCOMPARE(rowsByName(list), loaded);

    // Without a ledger the marking leaves every row as loaded.
    markUploadStatus(home.state, home.paths, day, list, home.log);
    QCOMPARE(rowsByName(list), loaded);
    // A missing ledger is not an error, so nothing is logged.
    QVERIFY(!QFileInfo::exists(home.operationLogPath()));
}

void UploadListTest::dayWithoutFolderGivesEmptyListAndNoLog_data() {
    QTest::addColumn<QString>("saveDir");
    QTest::newRow("other days only") << u"recordings"_s;
    QTest::newRow("recordings root missing") << u"missing"_s;
    QTest::newRow("recordings root not set") << QString();
}

void UploadListTest::dayWithoutFolderGivesEmptyListAndNoLog() {
    QFETCH(QString, saveDir);

    CoreHome home;
    QVERIFY(writeClip(home.dayFolder(day.addDays(-1)) + u"/1234567890_a.mp4"_s, testNow().addDays(-1)));
    // A file named like the day's folder must not be taken for the folder.
    QVERIFY(writeBytes(home.state.recordingsRoot + u"/20240305.txt"_s, "not a folder"));
    // The three rows point the root at a folder holding only other days, at a path that was never
    // made, and at nothing.
    home.state.recordingsRoot = saveDir.isEmpty() ? QString() : home.dir.filePath(saveDir);

    UploadListModel list;
    // A row left over from an earlier load must be dropped, so an empty result shows the list was
    // replaced.
    list.replaceRows({UploadRow{u"2024-03-04"_s, QString(), u"old_1.mp4"_s, true, u"업로드 완료"_s}});
    loadDayRecordings(home.state, day, list, home.log, home.timings);
    markUploadStatus(home.state, home.paths, day, list, home.log);

    QCOMPARE(list.rowCount(), 0);
    QVERIFY(!QFileInfo::exists(home.operationLogPath()));
}

void UploadListTest::markFromLedger_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("ledger"); // a null array: no ledger file
    QTest::addColumn<QString>("flagBefore");
    QTest::addColumn<bool>("deleteFile");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("message");

    const QString notYet = u"업로드 진행전"_s;
    const QString done = u"업로드 완료"_s;
    const QString missing = u"파일없음"_s;
    const QString name = u"A_1.mp4"_s;

    QTest::newRow("no ledger") << name << QByteArray() << u"N"_s << false << u"N"_s << QString();
    QTest::newRow("no ledger, flag kept") << name << QByteArray() << u"Y"_s << false << u"Y"_s << QString();
    QTest::newRow("sent") << name << QByteArray("A_1.mp4=1\r\n") << u"N"_s << false << u"Y"_s << done;
    // Only the exact value 1 marks a file sent. A 0 here, or " 1" with a blank in the next row,
    // leaves the file unsent with the notYet message.
    QTest::newRow("another value") << name << QByteArray("A_1.mp4=0\r\n") << u"N"_s << false << u"N"_s
                                   << notYet;
    QTest::newRow("value with a blank")
        << name << QByteArray("A_1.mp4= 1\r\n") << u"N"_s << false << u"N"_s << notYet;
    // A line reading "A_1.mp4" with no "=" does not count as a line for the file.
    QTest::newRow("no line for the file")
        << name << QByteArray("B_2.mp4=1\r\nA_1.mp4\r\n") << u"N"_s << false << u"N"_s << notYet;
    // An empty ledger still exists, so the file gets the notYet message, unlike the no-ledger
    // rows, which leave the message empty.
    QTest::newRow("empty ledger") << name << QByteArray("") << u"N"_s << false << u"N"_s << notYet;
    QTest::newRow("names match whatever their case")
        << name << QByteArray("a_1.MP4=1\r\n") << u"N"_s << false << u"Y"_s << done;
    // The first line naming the file decides, even when a later line would mark it sent.
    QTest::newRow("first line of a name counts")
        << name << QByteArray("A_1.mp4=0\r\na_1.mp4=1\r\n") << u"N"_s << false << u"N"_s << notYet;
    // A name is matched as a whole, never as a prefix or suffix of a longer name.
    QTest::newRow("a longer name is another file")
        << name << QByteArray("A_1.mp4.bak=1\r\nXA_1.mp4=1\r\n") << u"N"_s << false << u"N"_s << notYet;
    // "A=0" names a different file, while the line "A=B_1.mp4=1" matches the whole name and marks
    // it sent.
    QTest::newRow("name holding =") << u"A=B_1.mp4"_s << QByteArray("A=0\r\nA=B_1.mp4=1\r\n") << u"N"_s
                                    << false << u"Y"_s << done;
    QTest::newRow("name holding =, other value")
        << u"A=B_1.mp4"_s << QByteArray("A=B_1.mp4=x\r\nA=B_1.mp4=1\r\n") << u"N"_s << false << u"N"_s
        << notYet;
    // The ledger starts with a UTF-8 byte-order mark, which must not become part of the first
    // name.
    QTest::newRow("Korean name in a UTF-8 ledger with mark")
        << u"가나_1.mp4"_s << QByteArray("\xEF\xBB\xBF") + u"가나_1.mp4=1\r\n"_s.toUtf8() << u"N"_s << false
        << u"Y"_s << done;
    // A little-endian UTF-16 ledger that starts with its byte-order mark is read as well.
    QTest::newRow("Korean name in a UTF-16 ledger")
        << u"가나_1.mp4"_s << QByteArray("\xFF\xFE") + utf16le(u"가나_1.mp4=1\r\n"_s) << u"N"_s << false
        << u"Y"_s << done;
    // When the file is gone, its flag stays as it was, N or Y, and the message is the missing one
    // whatever the ledger says.
    QTest::newRow("deleted file keeps flag N")
        << name << QByteArray("A_1.mp4=1\r\n") << u"N"_s << true << u"N"_s << missing;
    QTest::newRow("deleted file keeps flag Y")
        << name << QByteArray("A_1.mp4=0\r\n") << u"Y"_s << true << u"Y"_s << missing;
    // A row already at Y stays Y when the ledger says 0, though its message still reads notYet.
    QTest::newRow("Y is never set back to N")
        << name << QByteArray("A_1.mp4=0\r\n") << u"Y"_s << false << u"Y"_s << notYet;
}

void UploadListTest::markFromLedger() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, ledger);
    QFETCH(QString, flagBefore);
    QFETCH(bool, deleteFile);
    QFETCH(QString, flag);
    QFETCH(QString, message);

    CoreHome home;
    const QString recording = home.dayFolder(day) + u'/' + fileName;
    QVERIFY(writeClip(recording, testNow().addSecs(-3600)));
    UploadListModel list;
    loadDayRecordings(home.state, day, list, home.log, home.timings);
    QCOMPARE(list.rowCount(), 1);
    // Sets the flag the row has before marking, so the kept-flag rows can start from Y.
    list.setSent(0, flagBefore == u"Y"_s);

    const QString ledgerPath = home.paths.dayLedger(day);
    // Fixes where the ledger lives: in the home's log folder, named live_ followed by the day as
    // yyyyMMdd.
    QCOMPARE(ledgerPath, home.paths.home() + u"/log/live_20240305.log"_s);
    // A null array means no ledger file, while an empty but non-null array writes an empty one.
    if (!ledger.isNull())
        QVERIFY(writeBytes(ledgerPath, ledger));
    if (deleteFile)
        QVERIFY(QFile::remove(recording));

    markUploadStatus(home.state, home.paths, day, list, home.log);
    QCOMPARE(list.row(0).fileName, fileName);
    QCOMPARE(flagText(list.row(0)), flag);
    QCOMPARE(list.row(0).message, message);
    // Marking only reads: the ledger stays as it was, and nothing was logged.
    QCOMPARE(QFileInfo::exists(ledgerPath), !ledger.isNull());
    if (!ledger.isNull())
        QCOMPARE(readBytes(ledgerPath), ledger);
    QVERIFY(!QFileInfo::exists(home.operationLogPath()));
}

void UploadListTest::markUpdatesEveryRowInOneChange() {
    CoreHome home;
    const QString folder = home.dayFolder(day);
    const QStringList names{u"1111111111_a.mp4"_s, u"2222222222_b.mp4"_s, u"3333333333_c.mp4"_s,
                            u"4444444444_d.mp4"_s};
    for (const QString& name : names)
        QVERIFY(writeClip(folder + u'/' + name, testNow().addSecs(-3600)));
    UploadListModel list;
    loadDayRecordings(home.state, day, list, home.log, home.timings);
    QCOMPARE(list.rowCount(), 4);
    QVERIFY(writeBytes(home.paths.dayLedger(day),
                       "2222222222_b.mp4=0\r\n1111111111_A.MP4=1\r\n4444444444_d.mp4=1\r\nother line\r\n"));
    // File 4444 is marked 1 in the ledger but has been deleted, so its row reads N with the
    // missing message.
    QVERIFY(QFile::remove(folder + u"/4444444444_d.mp4"_s));

    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    markUploadStatus(home.state, home.paths, day, list, home.log);

    const auto state = [&](const QString& name) {
        const UploadRow& row = list.row(rowOf(list, name));
        return flagText(row) + u' ' + row.message;
    };
    QCOMPARE(state(names[0]), u"Y 업로드 완료"_s);
    QCOMPARE(state(names[1]), u"N 업로드 진행전"_s);
    QCOMPARE(state(names[2]), u"N 업로드 진행전"_s);
    QCOMPARE(state(names[3]), u"N 파일없음"_s);
    // One notice for the whole list: a view redraws once, however long the day.
    QCOMPARE(changed.count(), 1);
    // The single notice spans the whole table, from the first cell to the last column of the last
    // row.
    QCOMPARE(changed[0][0].value<QModelIndex>(), list.index(0, 0));
    QCOMPARE(changed[0][1].value<QModelIndex>(), list.index(3, UploadListModel::ColumnCount - 1));
}

void UploadListTest::unreadableLedgerIsLogged() {
    CoreHome home;
    QVERIFY(writeClip(home.dayFolder(day) + u"/1234567890_a.mp4"_s, testNow().addSecs(-3600)));
    UploadListModel list;
    loadDayRecordings(home.state, day, list, home.log, home.timings);
    // A folder where the ledger should be: it exists but cannot be read as a file.
    QVERIFY(QDir().mkpath(home.paths.dayLedger(day)));

    markUploadStatus(home.state, home.paths, day, list, home.log);

    // The row keeps its loaded state: not sent and no message.
    QCOMPARE(list.row(0).sent, false);
    QCOMPARE(list.row(0).message, QString());
    // The operation log is read back as a list of lines.
    LineListFile log;
    QVERIFY(log.load(home.operationLogPath()).ok());
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    // The log line starts with the fixed clock's date and time, then the failure text, and the
    // next check requires a reason after that.
    const QString expectedStart = u"2024.03.05 12:00:00 : 업로드 목록 등록 실패 : "_s;
    QVERIFY2(lines[0].startsWith(expectedStart), qPrintable(lines[0]));
    QVERIFY(lines[0].size() > expectedStart.size());
}

// Qt's model tester checks every notice and every answer of the model while the day is loaded,
// marked, edited, sent and loaded again, down to an empty day.
void UploadListTest::modelKeepsItsContractThroughEveryOperation() {
    CoreHome home;
    const QString folder = home.dayFolder(day);
    for (const QString& name : {u"1111111111_a.mp4"_s, u"2222222222_b.mp4"_s, u"3333333333_c.mp4"_s})
        QVERIFY(writeClip(folder + u'/' + name, testNow().addSecs(-3600)));
    QVERIFY(writeBytes(home.paths.dayLedger(day), "2222222222_b.mp4=1\r\n"));
    UploadListModel list;
    // In QtTest reporting mode, any breach the tester finds becomes a failure of this test.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);

    loadDayRecordings(home.state, day, list, home.log, home.timings);
    QCOMPARE(list.rowCount(), 3);
    markUploadStatus(home.state, home.paths, day, list, home.log);
    QVERIFY(list.setData(list.index(0, UploadListModel::InvoiceColumn), u"typed"_s, Qt::EditRole));
    QVERIFY(!list.setData(list.index(0, UploadListModel::FileNameColumn), u"typed"_s, Qt::EditRole));
    // There is no row 3 among three rows, so the edit is refused.
    QVERIFY(!list.setData(list.index(3, UploadListModel::InvoiceColumn), u"typed"_s, Qt::EditRole));
    list.setSent(1, false);
    list.markUploaded(2);
    list.updateRows([](UploadRow& row) { row.message.clear(); });
    QVERIFY(QFile::remove(folder + u"/3333333333_c.mp4"_s));
    // Reloading after a file is deleted shrinks the list to two rows.
    loadDayRecordings(home.state, day, list, home.log, home.timings);
    QCOMPARE(list.rowCount(), 2);
    // The day before has no folder, so the list empties.
    loadDayRecordings(home.state, day.addDays(-1), list, home.log, home.timings);
    QCOMPARE(list.rowCount(), 0);
    // An update over an empty list must send no notice that the tester rejects.
    list.updateRows([](UploadRow& row) { row.sent = true; });
}

// Runs every slot of the group and returns the failure count.
int runUploadListTests(int argc, char** argv) {
    UploadListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "upload_list_test.moc"
