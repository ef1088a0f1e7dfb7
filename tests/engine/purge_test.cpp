// The retention purge on a real recordings tree, with "now" set by the test.
#include "engine_fixture.h"
#include "test_system.h"

#include "recordings/purge.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;

using namespace Qt::StringLiterals;

// Calls purgeOldDays directly, without an engine, on a temporary recordings tree whose "now" and
// retention each test sets.
class PurgeTest : public QObject {
    Q_OBJECT

    struct Tree {
        // Members are built in declaration order: paths needs home, and log needs paths and
        // history, so reordering these fields breaks construction.
        RecordingsHome home;
        WorkSettings state;
        common::HomePaths paths{home.path()};
        // The history keeps real time; only the purge's "now" is fixed through timings.
        History history{[] { return QDateTime::currentDateTime(); }};
        OperationLog log{paths, history};
        Timings timings;
        CancelFlag closing; // never raised

        // "now" is fixed to a constant so "today" is the test's date; the log folder is made up
        // front so the operation log can be written on the first purge.
        explicit Tree(const QDateTime& now, qint32 retentionDays) {
            state.recordingsRoot = home.recordingsRoot();
            state.retentionDays = retentionDays;
            timings.now = [now] { return now; };
            QDir().mkpath(paths.logFolder());
        }
        QString root() const { return home.recordingsRoot(); }
        bool exists(const QString& relative) const { return QFileInfo::exists(root() + "/" + relative); }
        void purge() { purgeOldDays(state, paths, log, timings, closing); }
        // Records the clip in its day's ledger: the server has it.
        void markSent(const QDate& day, const QString& name) const {
            // Appends "name=1" to that day's ledger, keeping lines already there, so several clips
            // can be marked on one day.
            const QString ledger = "log/live_" + day.toString("yyyyMMdd") + ".log";
            home.writeFile(ledger, home.readFile(ledger) + name.toUtf8() + "=1\r\n");
        }
        // Marks the clip sent before writing it; minutesAgo sets its last write time, which
        // decides whether it counts as settled.
        QString addSent(const QDate& day, const QString& name, int minutesAgo = 60) const {
            markSent(day, name);
            return writeRecording(root(), day, name, name.toUtf8(), minutesAgo);
        }
    };

    // Day folders with one settled recording each, sent, for the days from..to.
    static void addDays(const Tree& tree, const QDate& from, const QDate& to) {
        for (QDate day = from; day <= to; day = day.addDays(1))
            tree.addSent(day, "A_1.mp4", 24 * 60 * 400);
    }

    static QStringList dayFolders(const Tree& tree) {
        // Hidden folders are listed too, and sorting by name puts yyyyMMdd names in date order so
        // the list compares directly with the expected days.
        return QDir(tree.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

private slots:
    // The first kept day is now.date() minus (retention - 1): from 9 Apr 2028, 39 days back is 1
    // Mar, so 40 days drops 29 Feb and 41 keeps it; from 2 Mar 2026, 3 days keeps 28 Feb.
    void keepsTodayAndTheDaysBefore_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("retention");
        QTest::addColumn<QDate>("firstKept");

        // Half past eleven at night, like five past midnight below, shows the time of day does not
        // move which days are kept.
        const QDateTime evening(QDate(2026, 12, 12), QTime(23, 30));
        QTest::newRow("one day") << evening << 1 << QDate(2026, 12, 12);
        QTest::newRow("two days") << evening << 2 << QDate(2026, 12, 11);
        QTest::newRow("across a month")
            << QDateTime(QDate(2026, 3, 2), QTime(0, 5)) << 3 << QDate(2026, 2, 28);
        QTest::newRow("leap day expired")
            << QDateTime(QDate(2028, 4, 9), QTime(12, 0)) << 40 << QDate(2028, 3, 1);
        QTest::newRow("leap day kept")
            << QDateTime(QDate(2028, 4, 9), QTime(12, 0)) << 41 << QDate(2028, 2, 29);
    }
    void keepsTodayAndTheDaysBefore() {
        QFETCH(QDateTime, now);
        QFETCH(int, retention);
        QFETCH(QDate, firstKept);

        Tree tree(now, retention);
        // Starts three days before the first kept day, so exactly three folders are expected to
        // go.
        addDays(tree, firstKept.addDays(-3), now.date());
        tree.purge();
        QStringList expected;
        for (QDate day = firstKept; day <= now.date(); day = day.addDays(1))
            expected << day.toString("yyyyMMdd");
        QCOMPARE(dayFolders(tree), expected);
        // Deleting expired days by the rules writes nothing to the log.
        QVERIFY(tree.home.logMessages().isEmpty());
    }

    void unsettledRecordingKeepsItsFolder() {
        const QDateTime now = QDateTime::currentDateTime();
        Tree tree(now, 1);
        const QDate old = now.date().addDays(-5);
        tree.addSent(old, "done_1.mp4", 60);
        // Written three minutes ago, this clip counts as still being written and keeps its folder,
        // while the one written an hour ago goes.
        tree.addSent(old, "recording_2.mp4", 3);
        tree.purge();
        const QString folder = old.toString("yyyyMMdd");
        QVERIFY(!tree.exists(folder + "/done_1.mp4"));
        QVERIFY(tree.exists(folder + "/recording_2.mp4"));

        // Once it settled, the next pass removes it and the folder.
        writeRecording(tree.root(), old, "recording_2.mp4", "r", 17);
        tree.purge();
        QVERIFY(!tree.exists(folder + "/recording_2.mp4"));
        tree.purge();
        QVERIFY(!tree.exists(folder));
    }

    void leavesEverythingElseAlone() {
        Tree tree(QDateTime::currentDateTime(), 1);
        const QDate old(2020, 1, 1);
        tree.addSent(old, "A_1.mp4");
        // None of these is a day folder: a leading dot or space, a word, seven or nine digits,
        // month 13 and 30 February all fail to name a real yyyyMMdd date.
        const auto others = {".20200101", "backup",   "2020010", "202001011",
                             " 20200101", "20191340", "20190230"};
        for (const char* folder : others) {
            QDir().mkpath(tree.root() + "/" + folder);
            QFile file(tree.root() + "/" + folder + "/keep.mp4");
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A plain file with a day's name is not a folder and stays.
        QFile plain(tree.root() + "/20200102");
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        tree.purge();

        QVERIFY(!tree.exists("20200101"));
        for (const char* folder : others)
            QVERIFY2(tree.exists(QString(folder) + "/keep.mp4"), folder);
        QVERIFY(tree.exists("20200102"));
        QVERIFY(tree.home.logMessages().isEmpty());
    }

    // What a day-named entry points at lies outside the recordings root and stays as it is; a link
    // inside an expired folder goes as a link.
    void purgeStaysInsideTheRoot_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("leftInRoot");
        QTest::addColumn<int>("linkLines");
        QTest::newRow("day-named link to a folder") << "folder link" << QStringList{"20200101"} << 1;
        QTest::newRow("day-named link to a file") << "file link" << QStringList{"20200101"} << 1;
        QTest::newRow("expired folder holding a link to an outside file")
            << "link inside" << QStringList() << 0;
    }
    void purgeStaysInsideTheRoot() {
        QFETCH(QString, layout);
        QFETCH(QStringList, leftInRoot);
        QFETCH(int, linkLines);
        // Needs symbolic links; without them the case is skipped.
        if (const char* why = test_system::whyNoSymbolicLinks())
            QSKIP(why);
        // Only a link seen as one is refused as a day folder.
        if (const char* why = linkLines > 0 ? test_system::whyLinksLookLikeTargets() : nullptr)
            QSKIP(why);

        Tree tree(QDateTime::currentDateTime(), 2);
        QTemporaryDir outside;
        // The outside files are thirty days old, past the two-day retention, so only the link
        // rules keep them.
        const QDateTime old = QDateTime::currentDateTime().addDays(-30);
        QVERIFY(writeClip(outside.filePath("document.txt"), old));
        QVERIFY(writeClip(outside.filePath("1234567890_1.mp4"), old));
        QVERIFY(QDir().mkpath(tree.root()));
        const QString day = tree.root() + "/20200101";
        if (layout == "folder link")
            QVERIFY(test_system::makeSymbolicLink(outside.path(), day));
        else if (layout == "file link")
            QVERIFY(test_system::makeSymbolicLink(outside.filePath("1234567890_1.mp4"), day));
        else
            QVERIFY(QDir().mkpath(day) &&
                    test_system::makeSymbolicLink(outside.filePath("1234567890_1.mp4"), day + "/A_1.mp4"));
        // A_1 is marked sent, so being sent and settled would let it go; only where it points
        // decides.
        tree.markSent(QDate(2020, 1, 1), "A_1.mp4");

        // Two passes, so each refusal is logged once per pass: linkLines lines twice.
        tree.purge();
        tree.purge();
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files),
                 QStringList({"1234567890_1.mp4", "document.txt"}));
        // document.txt still holding the clip bytes writeClip put there shows nothing was written
        // through the link.
        QCOMPARE(readBytes(outside.filePath("document.txt")), mp4Clip());
        // System entries are listed too, so a link left in the root shows even if the file system
        // does not count it as a plain entry.
        QCOMPARE(QDir(tree.root()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 leftInRoot);
        const QStringList expected(linkLines * 2, u"링크된 날짜 폴더는 삭제하지 않음 : "_s + day);
        QCOMPARE(tree.home.logMessages(), expected);
    }

    // Files that resist deletion cost one log line per folder and pass, not one per file.
    void failedDeletionsAreOneLinePerFolder() {
        Tree tree(QDateTime::currentDateTime(), 1);
        const QDate old(2020, 1, 1);
        QStringList paths;
        for (const char* name : {"A_1.mp4", "B_1.mp4", "C_1.mp4"})
            paths << tree.addSent(old, name);
        const QString folder = tree.root() + "/20200101";
        // Holds the three files against deletion; where the platform cannot, the case is skipped.
        const test_system::DeletionBlock block(paths);
        if (const char* why = block.whyNotPossible())
            QSKIP(why);
        QVERIFY(block.holds());

        tree.purge();
        tree.purge();
        const QStringList messages = tree.home.logMessages();
        // Two passes give two lines, one per folder and pass, each counting the 3 files that
        // stayed.
        QCOMPARE(messages.size(), 2);
        for (const QString& message : messages)
            QVERIFY2(message.startsWith(u"과거파일 삭제중 오류 : "_s + folder + u" : 3건 : "_s) &&
                         message.size() > folder.size() + 22,
                     qPrintable(message));
        QVERIFY(tree.exists("20200101/B_1.mp4"));
    }

    // Only what the server has goes by age: a clip the ledger does not name stays past retention,
    // and so does its folder, whatever the ledger's state.
    void deletesOnlyWhatTheServerHas_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<int>("daysBack");
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<bool>("deleted");
        // Retention is 2 days: five days back is past it, one day back is kept, and three minutes
        // ago means still being written.
        QTest::newRow("sent, past retention") << "A_1.mp4=1\r\n" << 5 << 60 << true;
        // The ledger's name matches the file whatever the letter case.
        QTest::newRow("sent, other letter case") << "a_1.MP4=1\r\n" << 5 << 60 << true;
        QTest::newRow("never sent, past retention") << "" << 5 << 60 << false;
        QTest::newRow("line removed by hand") << "B_1.mp4=1\r\n" << 5 << 60 << false;
        QTest::newRow("line not 1") << "A_1.mp4=0\r\n" << 5 << 60 << false;
        QTest::newRow("sent, within retention") << "A_1.mp4=1\r\n" << 1 << 60 << false;
        QTest::newRow("sent, still being written") << "A_1.mp4=1\r\n" << 5 << 3 << false;
        // "none" writes no ledger file at all, which is different from an empty ledger.
        QTest::newRow("no ledger at all") << "none" << 5 << 60 << false;
    }
    void deletesOnlyWhatTheServerHas() {
        QFETCH(QString, ledger);
        QFETCH(int, daysBack);
        QFETCH(int, minutesAgo);
        QFETCH(bool, deleted);
        const QDateTime now = QDateTime::currentDateTime();
        Tree tree(now, 2);
        const QDate day = now.date().addDays(-daysBack);
        writeRecording(tree.root(), day, "A_1.mp4", "a", minutesAgo);
        if (ledger != "none")
            tree.home.writeFile("log/live_" + day.toString("yyyyMMdd") + ".log", ledger.toUtf8());
        tree.purge();
        const QString folder = day.toString("yyyyMMdd");
        QCOMPARE(tree.exists(folder + "/A_1.mp4"), !deleted);
        // A_1 is the folder's only clip, so the folder goes exactly when the clip does.
        QCOMPARE(tree.exists(folder), !deleted);
        QVERIFY(tree.home.logMessages().isEmpty());
    }

    // A day with clips sent and not: the sent ones go, the rest and the folder stay until the
    // server has them.
    void mixedDayKeepsItsUnsentClips() {
        const QDateTime now = QDateTime::currentDateTime();
        Tree tree(now, 1);
        const QDate old = now.date().addDays(-3);
        tree.addSent(old, "A_1.mp4");
        writeRecording(tree.root(), old, "B_1.mp4", "b");
        tree.purge();
        const QString folder = old.toString("yyyyMMdd");
        QVERIFY(!tree.exists(folder + "/A_1.mp4"));
        QVERIFY(tree.exists(folder + "/B_1.mp4"));
        // Once B_1 is marked sent, one more pass removes it and the now empty folder.
        tree.markSent(old, "B_1.mp4");
        tree.purge();
        QVERIFY(!tree.exists(folder));
    }

    // A retention of zero or less deletes nothing; the lowest qint32 is included among the cases.
    void retentionBelowOneDayPurgesNothing_data() {
        QTest::addColumn<int>("retention");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -3;
        QTest::newRow("lowest") << int(std::numeric_limits<qint32>::min());
    }
    void retentionBelowOneDayPurgesNothing() {
        QFETCH(int, retention);
        const QDateTime now = QDateTime::currentDateTime();
        Tree tree(now, retention);
        // Today and the two days before give three folders, all of which must stay.
        addDays(tree, now.date().addDays(-2), now.date());
        tree.purge();
        QCOMPARE(dayFolders(tree).size(), 3);
    }

    // With the largest qint32 as retention, four settled, sent days from 30 Dec 1999 to 2 Jan 2000
    // all stay.
    void hugeRetentionPurgesNothing() {
        const QDateTime now = QDateTime::currentDateTime();
        Tree tree(now, std::numeric_limits<qint32>::max());
        addDays(tree, QDate(1999, 12, 30), QDate(2000, 1, 2));
        tree.purge();
        QCOMPARE(dayFolders(tree).size(), 4);
    }
};

QTEST_GUILESS_MAIN(PurgeTest)
#include "purge_test.moc"
