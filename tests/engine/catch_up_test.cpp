// Catching up other days' recordings when the recordings root or the ledgers are not what they
// should be: folders named like a day that is no date, unreadable folders and ledgers, a ledger
// replaced by a folder, a clock that jumps a day.
#include "storage_server.h"
#include "test_clock.h"
#include "test_system.h"
#include "engine_fixture.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTime>

using namespace engine;

namespace {

const QDate day0(2026, 6, 15);

struct Station {
    StorageServer storage;
    TestClock clock{QDateTime(day0, QTime(12, 0))};
    ReadyEngine ready{storage.baseUrl(), [this](EngineConfig& config) {
                               config.timings.pacingMs = 1;
                               clock.drive(config.timings);
                           }};

    Engine& engine() { return *ready.engine; }
    RecordingsHome& home() { return ready.home; }
    QString add(const QDate& day, const QString& name) {
        return home().addRecording(day, name, name.toUtf8());
    }
    QStringList logged(const QString& prefix) {
        return home().logMessages().filter(QRegularExpression("^" + prefix));
    }
};

// Restores a folder's permissions when the test ends, so the temporary home can be removed.
struct LockedFolder {
    explicit LockedFolder(const QString& path) : m_path(path) {
        QFile::setPermissions(m_path, QFileDevice::Permissions());
    }
    ~LockedFolder() {
        QFile::setPermissions(m_path,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString m_path;
};

} // namespace

class CatchUpTest : public QObject {
    Q_OBJECT

private slots:
    void dayFoldersThatAreNoDate() {
        Station station;
        QVERIFY(station.ready.isReady());
        const QString root = station.home().recordingsRoot();
        const QStringList noDays = {"20261340", "20260230", "2026061", "202606141", "2026-06-14"};
        for (const QString& name : noDays) {
            QDir().mkpath(root + "/" + name);
            writeBytes(root + "/" + name + "/" + name + "_1.mp4", "x");
        }
        // A plain file named like a day is no day folder either.
        writeBytes(root + "/20260613", "x");
        station.add(day0.addDays(-1), "Kept_1.mp4");
        station.engine().runWorkPass();
        QCOMPARE(station.storage.fileNames(), QStringList({"Kept_1.mp4"}));
        QCOMPARE(station.home().logMessages(), QStringList());
        QVERIFY(QFileInfo::exists(root + "/20261340/20261340_1.mp4"));
    }

    // Each pass logs an unreadable day folder once and goes on with the other days.
    void unreadableDayFolderIsLoggedOncePerPass() {
        if (const char* why = test_system::whyPermissionsDoNotBind())
            QSKIP(why);
        Station station;
        QVERIFY(station.ready.isReady());
        station.add(day0.addDays(-1), "Locked_1.mp4");
        station.add(day0.addDays(-2), "Open_1.mp4");
        const LockedFolder locked(station.home().recordingsRoot() + "/" +
                                  day0.addDays(-1).toString("yyyyMMdd"));
        station.engine().runWorkPass();
        station.engine().runWorkPass();
        QCOMPARE(station.storage.fileNames(), QStringList({"Open_1.mp4"}));
        const QStringList logged = station.logged(QStringLiteral("파일 목록 획득 오류 : "));
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.first().contains(locked.m_path), qPrintable(logged.first()));
    }

    // A ledger that cannot be read is skipped, logged once per pass and left as it is: replaced by a
    // folder, or a file the engine may not read.
    void unreadableLedgerIsSkipped_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder") << true;
        QTest::newRow("no read permission") << false;
    }
    void unreadableLedgerIsSkipped() {
        QFETCH(bool, folder);
        if (const char* why = folder ? nullptr : test_system::whyPermissionsDoNotBind())
            QSKIP(why);
        Station station;
        QVERIFY(station.ready.isReady());
        const QDate blocked = day0.addDays(-1);
        station.add(blocked, "Blocked_1.mp4");
        station.add(day0.addDays(-2), "Open_1.mp4");
        const QString ledger = station.home().filePath(RecordingsHome::ledgerName(blocked));
        if (folder) {
            QVERIFY(QDir().mkpath(ledger + "/inside"));
        } else {
            writeBytes(ledger, "Other_1.mp4=1\r\n");
            QFile::setPermissions(ledger, QFileDevice::WriteOwner);
        }
        station.engine().runWorkPass();
        station.engine().runWorkPass();
        QCOMPARE(station.storage.fileNames(), QStringList({"Open_1.mp4"}));
        QCOMPARE(station.logged(QStringLiteral("목록 갱신 실패 : ")).size(), 2);
        if (folder) {
            QVERIFY(QFileInfo::exists(ledger + "/inside"));
        } else {
            QFile::setPermissions(ledger, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QCOMPARE(readBytes(ledger), QByteArray("Other_1.mp4=1\r\n"));
        }
    }

    // A day's ledger that cannot be written ends the pass: no later day is sent.
    void unwritableLedgerEndsThePass() {
        if (const char* why = test_system::whyPermissionsDoNotBind())
            QSKIP(why);
        Station station;
        QVERIFY(station.ready.isReady());
        station.add(day0.addDays(-2), "Older_1.mp4");
        station.add(day0.addDays(-1), "Newer_1.mp4");
        const LockedFolder locked(station.home().filePath(QStringLiteral("log")));
        QFile::setPermissions(locked.m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QStringList history;
        QObject::connect(&station.engine().history(), &common::History::lineAdded,
                         [&history](const QString& line) { history.append(line); });
        station.engine().runWorkPass();
        QVERIFY(!station.storage.fileNames().contains(QStringLiteral("Newer_1.mp4")));
        QVERIFY(history.filter(QRegularExpression(QStringLiteral("^업로드 기록 저장 실패 : "))).size() == 1);
    }

    // The clock jumping a day back or forward moves the days in range, nothing else. Days past
    // retention come after the kept ones: their clips stay until the server has them.
    void clockJumpMovesTheRange_data() {
        QTest::addColumn<int>("jumpDays");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("back a day") << -1 << QStringList({"Oldest_1.mp4", "Before_1.mp4"});
        QTest::newRow("no jump") << 0 << QStringList({"Before_1.mp4", "Oldest_1.mp4"});
        QTest::newRow("forward a day") << 1 << QStringList({"Before_1.mp4", "After_1.mp4", "Oldest_1.mp4"});
    }
    void clockJumpMovesTheRange() {
        QFETCH(int, jumpDays);
        QFETCH(QStringList, sent);
        Station station;
        QVERIFY(station.ready.isReady());
        // The oldest day kept with 40 days, seen from the day after the jump back.
        station.add(day0.addDays(-40), "Oldest_1.mp4");
        station.add(day0.addDays(-1), "Before_1.mp4");
        station.add(day0.addDays(1), "After_1.mp4");
        station.clock.set(QDateTime(day0.addDays(jumpDays), QTime(12, 0)));
        station.engine().runWorkPass();
        QCOMPARE(station.storage.fileNames(), sent);
        QCOMPARE(station.engine().workingDay(), day0);
        QCOMPARE(station.home().logMessages(), QStringList());
    }
};

QTEST_GUILESS_MAIN(CatchUpTest)
#include "catch_up_test.moc"
