/*
 * Tests listEntries, which lists a folder in one of two ScanMode values and returns each entry's
 * name and full path. Each test builds a CoreHome and writes clips with chosen last-write times
 * into a day folder or the recordings root. It then calls listEntries with the home's log, its
 * clock and its never-raised cancel flag. In SettledFiles mode a file is listed only once its last
 * write lies at least sixteen minutes from now, in either direction, and folders are left out.
 * Folders mode lists visible folders and files whatever their age. Listings come in name order,
 * and a missing or empty path gives nothing and writes no log.
 */
#include "recordings/scanner.h"
#include "recordings_tests.h"

#include <QFileInfo>
#include <QSet>
#include <QTest>

using namespace common;
using namespace logs;
using namespace recordings;

// Registers the enum with the meta-type system, which QTest::addColumn and QFETCH need before
// ScanMode can be a column type.
Q_DECLARE_METATYPE(ScanMode)

using namespace Qt::Literals::StringLiterals;

namespace {

// The names are sorted so a comparison holds whatever order listEntries returns.
QStringList namesOf(const QList<ScanEntry>& entries) {
    QStringList names;
    for (const ScanEntry& entry : entries)
        names << entry.name;
    names.sort();
    return names;
}

// Keeps the same instant but reads it back in the process's local zone, so offsetFromUtc shows the
// zone's offset at that moment rather than zero.
QDateTime fromUtc(const QDateTime& utc) {
    return QDateTime::fromMSecsSinceEpoch(utc.toMSecsSinceEpoch());
}

} // namespace

class ScannerTest : public QObject {
    Q_OBJECT

private slots:
    void settledBoundary_data();
    void settledBoundary();
    void settledAcrossDaylightSavingChange_data();
    void settledAcrossDaylightSavingChange();
    void folderModeSkipsHiddenEntriesAndKeepsPlainFiles();
    void settledModeTakesEveryFileButNoFolder();
    void entriesComeInNameOrder_data();
    void entriesComeInNameOrder();
    void missingFolderGivesNothingAndLogsNothing_data();
    void missingFolderGivesNothingAndLogsNothing();
};

void ScannerTest::settledBoundary_data() {
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("listed");

    // Sixteen minutes is the settle age. A write 16 * 60000 = 960000 ms ago is listed, while one
    // 959999 ms ago is not, so the boundary is inclusive.
    const qint64 minute = 60 * 1000;
    QTest::newRow("written just now") << qint64(0) << false;
    QTest::newRow("15 min ago") << 15 * minute << false;
    QTest::newRow("15 min 59 s ago") << 16 * minute - 1000 << false;
    QTest::newRow("1 ms short of 16 min ago") << 16 * minute - 1 << false;
    QTest::newRow("16 min ago") << 16 * minute << true;
    QTest::newRow("a day ago") << 24 * 60 * minute << true;
    // A write stamped ahead of now also counts by its distance: 15 min 59 s ahead is still too
    // close, while 16 min ahead is settled.
    QTest::newRow("15 min 59 s ahead") << -(16 * minute - 1000) << false;
    QTest::newRow("16 min ahead") << -16 * minute << true;
}

void ScannerTest::settledBoundary() {
    QFETCH(qint64, ageMs);
    QFETCH(bool, listed);

    CoreHome home;
    const QString folder = home.dayFolder(testNow().date());
    QVERIFY(writeClip(folder + u"/1234567890_cam1.mp4"_s, testNow().addMSecs(-ageMs)));

    const QList<ScanEntry> files =
        listEntries(folder, ScanMode::SettledFiles, home.log, home.timings, home.closing);
    QCOMPARE(namesOf(files), listed ? QStringList{u"1234567890_cam1.mp4"_s} : QStringList());
}

// The test process runs in a zone with daylight saving (see main), so these clocks jump by an
// hour between the last write and now; only the real time between them may count.
void ScannerTest::settledAcrossDaylightSavingChange_data() {
    QTest::addColumn<QDateTime>("lastWriteUtc");
    QTest::addColumn<QDateTime>("nowUtc");
    QTest::addColumn<bool>("listed");

    const auto utc = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2024, month, day), QTime(hour, minute), Qt::UTC);
    };
    // Clocks go forward at 01:00 UTC on 31 March and back at 01:00 UTC on 27 October.
    QTest::newRow("spring, 15 min real, 75 min on the clock")
        << utc(3, 31, 0, 53) << utc(3, 31, 1, 8) << false;
    // From 00:52 to 01:08 UTC is sixteen real minutes; the local clock shows an hour more, and
    // that must not matter.
    QTest::newRow("spring, 16 min real") << utc(3, 31, 0, 52) << utc(3, 31, 1, 8) << true;
    QTest::newRow("autumn, 15 min real, 45 min back on the clock")
        << utc(10, 27, 0, 50) << utc(10, 27, 1, 5) << false;
    QTest::newRow("autumn, 16 min real") << utc(10, 27, 0, 49) << utc(10, 27, 1, 5) << true;
}

void ScannerTest::settledAcrossDaylightSavingChange() {
    QFETCH(QDateTime, lastWriteUtc);
    QFETCH(QDateTime, nowUtc);
    QFETCH(bool, listed);

    const QDateTime now = fromUtc(nowUtc);
    // When both instants have the same offset there is no clock change to cross, so the row would
    // prove nothing.
    if (now.offsetFromUtc() == fromUtc(lastWriteUtc).offsetFromUtc())
        QSKIP("the local zone keeps one offset all year");

    CoreHome home;
    // The clock is set to this row's instant, replacing testNow for this test.
    home.timings.now = [now] { return now; };
    // The folder is named by the local date of now, which is the day whose folder gets scanned.
    const QString folder = home.dayFolder(now.date());
    QVERIFY(writeClip(folder + u"/clip.mp4"_s, lastWriteUtc));

    const QList<ScanEntry> files =
        listEntries(folder, ScanMode::SettledFiles, home.log, home.timings, home.closing);
    QCOMPARE(namesOf(files), listed ? QStringList{u"clip.mp4"_s} : QStringList());
}

void ScannerTest::folderModeSkipsHiddenEntriesAndKeepsPlainFiles() {
    CoreHome home;
    const QString root = home.state.recordingsRoot;
    QVERIFY(QDir(root).mkpath(u"20240305"_s));
    // Both this dot-named folder and the dot-named file below must be left out of the folder
    // listing.
    QVERIFY(QDir(root).mkpath(u".20240304"_s));
    QVERIFY(writeBytes(root + u"/.directory"_s, "hidden"));
    // Written right now: folder mode lists what is there, settled or not.
    QVERIFY(writeClip(root + u"/메모.txt"_s, testNow()));

    QList<ScanEntry> entries = listEntries(root, ScanMode::Folders, home.log, home.timings, home.closing);
    std::sort(entries.begin(), entries.end(),
              [](const ScanEntry& a, const ScanEntry& b) { return a.name < b.name; });
    // Two entries are expected: the visible day folder and the fresh text file, since folder mode
    // ignores age.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].name, u"20240305"_s);
    QCOMPARE(entries[0].path, root + u"/20240305"_s);
    QCOMPARE(entries[1].name, u"메모.txt"_s);
    QCOMPARE(entries[1].path, root + u"/메모.txt"_s);
}

void ScannerTest::settledModeTakesEveryFileButNoFolder() {
    CoreHome home;
    const QString folder = home.dayFolder(testNow().date());
    const QDateTime settled = testNow().addSecs(-3600);
    // Unlike folder mode, settled mode keeps a dot-named file and takes any name or extension,
    // including none. The list is already in the code-unit order that namesOf sorts into.
    const QStringList files{u".hidden.mp4"_s, u"1234567890_a.mp4"_s, u"README"_s, u"notes.txt"_s,
                            u"송장_1.MP4"_s};
    for (const QString& name : files)
        QVERIFY(writeClip(folder + u'/' + name, settled));
    QVERIFY(QDir(folder).mkpath(u"sub_1.mp4"_s));
    // The folder is given a settled time too, so it is left out for being a folder, not for being
    // fresh.
    QVERIFY(test_system::setFolderLastWrite(folder + u"/sub_1.mp4"_s, settled));

    const QList<ScanEntry> entries =
        listEntries(folder, ScanMode::SettledFiles, home.log, home.timings, home.closing);
    QCOMPARE(namesOf(entries), files);
    for (const ScanEntry& entry : entries)
        QCOMPARE(entry.path, folder + u'/' + entry.name);
}

// Listings read as an operator expects, whatever order the file system keeps: by name without
// regard to case, then exactly. Created in reverse, so a listing in creation order fails too.
void ScannerTest::entriesComeInNameOrder_data() {
    QTest::addColumn<ScanMode>("mode");
    QTest::addColumn<QStringList>("ordered");
    // "10_1.mp4" comes before "9_1.mp4" because names compare as text, not as numbers. "A_1.mp4"
    // and "a_1.mp4" tie when case is ignored, and the exact comparison then puts the capital
    // first.
    QTest::newRow("files") << ScanMode::SettledFiles
                           << QStringList{u"10_1.mp4"_s, u"9_1.mp4"_s, u"A_1.mp4"_s, u"a_1.mp4"_s,
                                          u"b_1.mp4"_s,  u"C_1.mp4"_s, u"가_1.mp4"_s};
    QTest::newRow("folders") << ScanMode::Folders
                             << QStringList{u"20240229"_s, u"20240301"_s, u"archive"_s, u"Backup"_s,
                                            u"backup"_s};
    // Where letter case does not tell names apart, only one name of a kind can be made.
    QTest::newRow("files, no two alike but for case")
        << ScanMode::SettledFiles
        << QStringList{u"10_1.mp4"_s, u"9_1.mp4"_s, u"a_1.mp4"_s, u"B_1.mp4"_s, u"c_1.mp4"_s, u"가_1.mp4"_s};
    QTest::newRow("folders, no two alike but for case")
        << ScanMode::Folders << QStringList{u"20240229"_s, u"20240301"_s, u"archive"_s, u"Backup"_s};
}

void ScannerTest::entriesComeInNameOrder() {
    QFETCH(ScanMode, mode);
    QFETCH(QStringList, ordered);
    // Folding each name to one case finds rows whose names differ only in case. Such rows are
    // skipped wherever whyNamesIgnoreCase gives a reason, since the file system could not hold
    // both names.
    QSet<QString> folded;
    for (const QString& name : ordered)
        folded.insert(name.toCaseFolded());
    if (const char* why = folded.size() < ordered.size() ? test_system::whyNamesIgnoreCase() : nullptr)
        QSKIP(why);

    CoreHome home;
    home.timings.now = [] { return testNow(); };
    const QString dir =
        mode == ScanMode::Folders ? home.state.recordingsRoot : home.dayFolder(testNow().date());
    // Entries are made in reverse order, so a listing that follows creation order rather than name
    // order fails. The clips are stamped an hour old so they pass the settle age.
    for (auto name = ordered.crbegin(); name != ordered.crend(); ++name) {
        if (mode == ScanMode::Folders)
            QVERIFY(QDir(dir).mkpath(*name));
        else
            QVERIFY(writeClip(dir + u'/' + *name, testNow().addSecs(-3600)));
    }
    QStringList listed;
    for (const ScanEntry& entry : listEntries(dir, mode, home.log, home.timings, home.closing))
        listed << entry.name;
    // The lists are compared without sorting, because the order itself is what is tested.
    QCOMPARE(listed, ordered);
}

void ScannerTest::missingFolderGivesNothingAndLogsNothing_data() {
    QTest::addColumn<ScanMode>("mode");
    QTest::newRow("folder mode") << ScanMode::Folders;
    QTest::newRow("settled-file mode") << ScanMode::SettledFiles;
}

void ScannerTest::missingFolderGivesNothingAndLogsNothing() {
    QFETCH(ScanMode, mode);

    CoreHome home;
    // A day folder that was never made, under a root that exists.
    const QString missing = home.state.recordingsRoot + u"/19991231"_s;
    QVERIFY(listEntries(missing, mode, home.log, home.timings, home.closing).isEmpty());
    QVERIFY(listEntries(QString(), mode, home.log, home.timings, home.closing).isEmpty());
    // Neither the missing folder nor the empty path may create the operation log.
    QVERIFY(!QFileInfo::exists(home.operationLogPath()));
}

// Runs every scanner slot and returns the failure count, which main adds to the other groups'
// counts.
int runScannerTests(int argc, char** argv) {
    ScannerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "scanner_test.moc"
