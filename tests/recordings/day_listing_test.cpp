/*
 * Tests that a day's clips are listed from the day folder and then marked from that day's ledger.
 * listDayClips builds the ListedClips, and markFromLedger then sets each clip's sent flag and mark
 * from log/live_<day>.log, so every test lists first and marks second. The helpers render each
 * clip as one line sorted by shown name, so a whole list compares at once. Marking only reads the
 * ledger, and the operation log gets a line only when the ledger cannot be read.
 */
#include "log/line_list_file.h"
#include "recordings/day_listing.h"
#include "recordings_tests.h"

#include <QFileInfo>
#include <QStringEncoder>
#include <QTest>

using namespace common;
using namespace logs;
using namespace recordings;

using namespace Qt::Literals::StringLiterals;

namespace {

// Every test lists this day; its yyyyMMdd form names the ledger checked in markFromLedger.
const QDate day(2024, 3, 5);

// No byte-order mark comes from this; the UTF-16 row prepends FF FE itself.
QByteArray utf16le(const QString& text) {
    return QStringEncoder(QStringConverter::Utf16LE).encode(text);
}

// None breaks out to the final return, which also answers for any value outside the four named
// ones.
QString markText(ListedClip::LedgerMark mark) {
    switch (mark) {
    case ListedClip::LedgerMark::NotSent:
        return u"not sent"_s;
    case ListedClip::LedgerMark::Sent:
        return u"sent"_s;
    case ListedClip::LedgerMark::Missing:
        return u"missing"_s;
    case ListedClip::LedgerMark::None:
        break;
    }
    return u"none"_s;
}

// One clip as text, so a whole list compares in one go and a mismatch shows every field.
QString describe(const ListedClip& clip) {
    // Fields in order: invoice number, shown name, Y or N for sent, and the ledger mark.
    return QStringList{clip.invoiceNo, clip.shownName, clip.sent ? u"Y"_s : u"N"_s, markText(clip.mark)}.join(
        u" | "_s);
}

QStringList clipsByName(const ListedClips& clips) {
    QStringList described;
    for (const ListedClip& clip : clips)
        described << describe(clip);
    // Sorting on the second field (the shown name) keeps the comparison independent of listing
    // order. Code units order ".hidden_1.mp4" first ('.' before '1'), then "123456789012…" ahead
    // of "1234567890_…" ('1' before '_'), then "_x", "abc" and "notes".
    std::sort(described.begin(), described.end(), [](const QString& a, const QString& b) {
        return a.section(u" | "_s, 1, 1) < b.section(u" | "_s, 1, 1);
    });
    return described;
}

} // namespace

class DayListingTest : public QObject {
    Q_OBJECT

private slots:
    void loadListsTheSettledFilesOfTheDay();
    void dayWithoutFolderGivesEmptyListAndNoLog_data();
    void dayWithoutFolderGivesEmptyListAndNoLog();
    void markFromLedger_data();
    void markFromLedger();
    void unreadableLedgerIsLogged();
};

void DayListingTest::loadListsTheSettledFilesOfTheDay() {
    CoreHome home;
    const QString folder = home.dayFolder(day);
    // Twenty minutes old counts as settled; the clip at fifteen minutes fifty-nine seconds is left
    // out.
    const QDateTime settled = testNow().addSecs(-20 * 60);
    for (const QString& name : {u"1234567890_20240305_101500.mp4"_s, u"abc.mp4"_s, u"_x.mp4"_s,
                                u"notes.txt"_s, u".hidden_1.mp4"_s, u"123456789012_cam2.avi"_s})
        QVERIFY(writeClip(folder + u'/' + name, settled));
    QVERIFY(writeClip(folder + u"/5555555555_recording.mp4"_s, testNow().addSecs(-(15 * 60 + 59))));
    // A folder named like a clip, given a settled time at 447, so only its being a folder keeps it
    // off the list.
    QVERIFY(QDir(folder).mkpath(u"6666666666_folder.mp4"_s));
    QVERIFY(test_system::setFolderLastWrite(folder + u"/6666666666_folder.mp4"_s, settled));
    // Yesterday's clip must not appear in today's list.
    QVERIFY(writeClip(home.dayFolder(day.addDays(-1)) + u"/7777777777_yesterday.mp4"_s, settled));

    // Digit prefixes are grouped in fours ("1234567890" gives "1234-5678-90"), and ".hidden" keeps
    // its prefix. Names without a prefix before an underscore get an empty invoice, and non-video
    // names are still listed.
    const QStringList loaded{
        u".hidden | .hidden_1.mp4 | N | none"_s,
        u"1234-5678-9012 | 123456789012_cam2.avi | N | none"_s,
        u"1234-5678-90 | 1234567890_20240305_101500.mp4 | N | none"_s,
        u" | _x.mp4 | N | none"_s,
        u" | abc.mp4 | N | none"_s,
        u" | notes.txt | N | none"_s,
    };
    ListedClips clips = listDayClips(home.state, day, home.log, home.timings, home.closing);
    QCOMPARE(clipsByName(clips), loaded);

    // Without a ledger the marking leaves every clip as listed.
    recordings::markFromLedger(home.state, home.paths, day, clips, home.log);
    QCOMPARE(clipsByName(clips), loaded);
    // Listing and marking without a ledger create no operation log at all.
    QVERIFY(!QFileInfo::exists(home.operationLogPath()));
}

void DayListingTest::dayWithoutFolderGivesEmptyListAndNoLog_data() {
    QTest::addColumn<QString>("saveDir");
    QTest::newRow("other days only") << u"recordings"_s;
    QTest::newRow("recordings root missing") << u"missing"_s;
    QTest::newRow("recordings root not set") << QString();
}

void DayListingTest::dayWithoutFolderGivesEmptyListAndNoLog() {
    QFETCH(QString, saveDir);

    CoreHome home;
    QVERIFY(writeClip(home.dayFolder(day.addDays(-1)) + u"/1234567890_a.mp4"_s, testNow().addDays(-1)));
    // A plain file bearing the day's date is not a day folder and lists nothing.
    QVERIFY(writeBytes(home.state.recordingsRoot + u"/20240305.txt"_s, "not a folder"));
    // Set after the writes above: an empty saveDir gives a null root, and "missing" names a folder
    // that does not exist.
    home.state.recordingsRoot = saveDir.isEmpty() ? QString() : home.dir.filePath(saveDir);

    ListedClips clips = listDayClips(home.state, day, home.log, home.timings, home.closing);
    recordings::markFromLedger(home.state, home.paths, day, clips, home.log);

    QCOMPARE(clips.size(), 0);
    QVERIFY(!QFileInfo::exists(home.operationLogPath()));
}

void DayListingTest::markFromLedger_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("ledger"); // a null array: no ledger file
    QTest::addColumn<bool>("deleteFile");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("mark");

    const QString name = u"A_1.mp4"_s;

    QTest::newRow("no ledger") << name << QByteArray() << false << u"N"_s << u"none"_s;
    // Only a value of exactly "1" marks a clip as sent; "0", " 1" or a line with no '=' count as
    // not sent.
    QTest::newRow("sent") << name << QByteArray("A_1.mp4=1\r\n") << false << u"Y"_s << u"sent"_s;
    QTest::newRow("another value") << name << QByteArray("A_1.mp4=0\r\n") << false << u"N"_s << u"not sent"_s;
    QTest::newRow("value with a blank")
        << name << QByteArray("A_1.mp4= 1\r\n") << false << u"N"_s << u"not sent"_s;
    QTest::newRow("no line for the file")
        << name << QByteArray("B_2.mp4=1\r\nA_1.mp4\r\n") << false << u"N"_s << u"not sent"_s;
    QTest::newRow("empty ledger") << name << QByteArray("") << false << u"N"_s << u"not sent"_s;
    // Ledger names match regardless of case, and the first line for a name decides.
    QTest::newRow("names match whatever their case")
        << name << QByteArray("a_1.MP4=1\r\n") << false << u"Y"_s << u"sent"_s;
    QTest::newRow("first line of a name counts")
        << name << QByteArray("A_1.mp4=0\r\na_1.mp4=1\r\n") << false << u"N"_s << u"not sent"_s;
    QTest::newRow("a longer name is another file")
        << name << QByteArray("A_1.mp4.bak=1\r\nXA_1.mp4=1\r\n") << false << u"N"_s << u"not sent"_s;
    // The key runs up to the last '=', so "A=0" is another name while "A=B_1.mp4=1" matches. In
    // the next row the first matching line, with value "x", wins.
    QTest::newRow("name holding =") << u"A=B_1.mp4"_s << QByteArray("A=0\r\nA=B_1.mp4=1\r\n") << false
                                    << u"Y"_s << u"sent"_s;
    QTest::newRow("name holding =, other value")
        << u"A=B_1.mp4"_s << QByteArray("A=B_1.mp4=x\r\nA=B_1.mp4=1\r\n") << false << u"N"_s << u"not sent"_s;
    // A UTF-8 ledger with its EF BB BF mark and a UTF-16LE one with FF FE both yield the Korean
    // name.
    QTest::newRow("Korean name in a UTF-8 ledger with mark")
        << u"가나_1.mp4"_s << QByteArray("\xEF\xBB\xBF") + u"가나_1.mp4=1\r\n"_s.toUtf8() << false << u"Y"_s
        << u"sent"_s;
    QTest::newRow("Korean name in a UTF-16 ledger")
        << u"가나_1.mp4"_s << QByteArray("\xFF\xFE") + utf16le(u"가나_1.mp4=1\r\n"_s) << false << u"Y"_s
        << u"sent"_s;
    // A clip gone from disk is marked missing with flag N, whatever its ledger line says.
    QTest::newRow("deleted file, sent")
        << name << QByteArray("A_1.mp4=1\r\n") << true << u"N"_s << u"missing"_s;
    QTest::newRow("deleted file, not sent")
        << name << QByteArray("A_1.mp4=0\r\n") << true << u"N"_s << u"missing"_s;
}

void DayListingTest::markFromLedger() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, ledger);
    QFETCH(bool, deleteFile);
    QFETCH(QString, flag);
    QFETCH(QString, mark);

    CoreHome home;
    const QString recording = home.dayFolder(day) + u'/' + fileName;
    // An hour old, so the clip is settled and listed.
    QVERIFY(writeClip(recording, testNow().addSecs(-3600)));
    ListedClips clips = listDayClips(home.state, day, home.log, home.timings, home.closing);
    QCOMPARE(clips.size(), 1);

    const QString ledgerPath = home.paths.dayLedger(day);
    // The ledger lives in the home's log folder as live_ plus the day.
    QCOMPARE(ledgerPath, home.paths.home() + u"/log/live_20240305.log"_s);
    if (!ledger.isNull())
        QVERIFY(writeBytes(ledgerPath, ledger));
    if (deleteFile)
        QVERIFY(QFile::remove(recording));

    recordings::markFromLedger(home.state, home.paths, day, clips, home.log);
    // The invoice comes from the clip itself, since these rows do not fix it.
    QCOMPARE(describe(clips.at(0)),
             clips.at(0).invoiceNo + u" | "_s + fileName + u" | "_s + flag + u" | "_s + mark);
    // Marking only reads: the ledger stays as it was, and nothing was logged.
    QCOMPARE(QFileInfo::exists(ledgerPath), !ledger.isNull());
    if (!ledger.isNull())
        QCOMPARE(readBytes(ledgerPath), ledger);
    QVERIFY(!QFileInfo::exists(home.operationLogPath()));
}

void DayListingTest::unreadableLedgerIsLogged() {
    CoreHome home;
    QVERIFY(writeClip(home.dayFolder(day) + u"/1234567890_a.mp4"_s, testNow().addSecs(-3600)));
    ListedClips clips = listDayClips(home.state, day, home.log, home.timings, home.closing);
    // A folder where the ledger should be: it exists but cannot be read as a file.
    QVERIFY(QDir().mkpath(home.paths.dayLedger(day)));

    recordings::markFromLedger(home.state, home.paths, day, clips, home.log);

    // An unreadable ledger leaves the clip as listed: not sent, mark none.
    QCOMPARE(describe(clips.at(0)), u"1234-5678-90 | 1234567890_a.mp4 | N | none"_s);
    LineListFile log;
    QVERIFY(log.load(home.operationLogPath()).ok());
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    // The line starts with the test clock's time and the fixed message, and 574 requires a reason
    // after it.
    const QString expectedStart = u"2024.03.05 12:00:00 : 업로드 목록 등록 실패 : "_s;
    QVERIFY2(lines[0].startsWith(expectedStart), qPrintable(lines[0]));
    QVERIFY(lines[0].size() > expectedStart.size());
}

// Runs every slot of DayListingTest with the given arguments and returns qExec's result.
int runDayListingTests(int argc, char** argv) {
    DayListingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "day_listing_test.moc"
