// What a work pass deletes, and what it keeps, on a real recordings tree: by age only what the
// server has, and only while the clock is trusted; under the free-space floor, clips the server has
// first, then clips past retention never sent, each deletion announced. The storage server refuses
// every upload, so nothing becomes sent meanwhile.
#include "engine_fixture.h"
#include "storage_server.h"
#include "test_clock.h"

#include <QDate>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <atomic>

using namespace engine;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 floorBytes = 1024 * 1024; // min_free_mb=1
constexpr qint64 plenty = qint64(1) << 50;

// Clips on three days of a station keeping three days: one sent and one not past retention, the
// same on a kept day, one sent today, and a sent clip past retention that is still being written.
struct Station {
    StorageServer storage;
    const QDateTime realNow = QDateTime::currentDateTime();
    TestClock clock;
    // The recordings volume: what the files under the root leave of its capacity.
    std::atomic<qint64> capacity{plenty};
    // The free space of the volume holding a path; the recordings volume's unless a test says.
    std::function<std::optional<qint64>(const QString& path)> volumeFree = [this](const QString&) {
        return std::optional<qint64>(capacity - usedBytes());
    };
    ReadyEngine ready;
    const QDate today = realNow.date();
    const QDate old = today.addDays(-10);
    const QDate kept = today.addDays(-1);

    // aheadDays: how far the station's clock is off from the start; serversTellTime: the address
    // service's answers carry the true time; trustedBefore: the last run found the clock right today.
    explicit Station(int aheadDays = 0, bool serversTellTime = false, bool trustedBefore = false)
        : clock(realNow.addDays(aheadDays)),
          ready(
              storage.baseUrl(),
              [this, trustedBefore](EngineConfig& config) {
                  if (trustedBefore)
                      QVERIFY(QDir().mkpath(config.programDirectory + u"/log"_s) &&
                              writeBytes(config.programDirectory + u"/log/trusted_time.txt"_s,
                                         "last_trusted=" + realNow.toUTC().toString(Qt::ISODate).toLatin1() +
                                             "\r\nin_doubt=0\r\n"));
                  config.timings.pacingMs = 1;
                  clock.drive(config.timings);
                  config.freeBytes = [this](const QString& path) { return volumeFree(path); };
              },
              serversTellTime ? ServerTime([] { return QDateTime::currentDateTime(); }) : ServerTime()) {
        storage.statusFor = [](int) { return 503; };
        home().writeSettings("[CCTV]\nsave_dir=" + home().recordingsRoot().toUtf8() +
                             "\ndel_day=3\nmin_free_mb=1\n");
        ready.engine->loadSettings();
        add(old, "S_old.mp4", true);
        add(old, "U_old.mp4", false);
        add(kept, "S_kept.mp4", true);
        add(kept, "U_kept.mp4", false);
        add(today, "S_today.mp4", true);
    }
    RecordingsHome& home() { return ready.home; }
    void add(const QDate& day, const QString& name, bool sent, int minutesAgo = 60) {
        home().addRecording(day, name, name.toUtf8(), minutesAgo);
        if (sent)
            markSent(day, name);
    }
    void markSent(const QDate& day, const QString& name) {
        const QString ledger = RecordingsHome::ledgerName(day);
        home().writeFile(ledger, home().readFile(ledger) + name.toUtf8() + "=1\r\n");
    }
    qint64 usedBytes() const {
        qint64 used = 0;
        QDirIterator files(ready.home.recordingsRoot(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            used += QFileInfo(files.next()).size();
        return used;
    }
    QStringList remaining() const {
        QStringList names;
        QDirIterator files(ready.home.recordingsRoot(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            names << QFileInfo(files.next()).fileName();
        names.sort();
        return names;
    }
    QStringList logged(const QString& prefix) const {
        return ready.home.logMessages().filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    }
};

} // namespace

class DeletionRulesTest : public QObject {
    Q_OBJECT

private slots:
    // Two passes three minutes apart; the clock may be wrong from the start, or step between them,
    // and the volume may be short of its floor at the second.
    void passesDeleteWhatTheRulesAllow_data() {
        QTest::addColumn<QString>("clock"); // what the wall clock does
        QTest::addColumn<bool>("servers");  // the servers' answers tell the true time
        QTest::addColumn<QString>("free");  // at the second pass: "plenty", "a byte short", "none"
        QTest::addColumn<bool>("writing");  // a sent clip past retention is still being written
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("clockLines");  // "시계 이상" lines in the log
        QTest::addColumn<int>("unsentNamed"); // clips never sent that were deleted for room, named

        const QStringList keptAll{"S_kept.mp4", "S_today.mp4", "U_kept.mp4", "U_old.mp4"};
        QTest::newRow("trusted clock, room to spare")
            << "right" << false << "plenty" << true << keptAll + QStringList{"W_old.mp4"} << 0 << 0;
        QTest::newRow("floor crossed by a byte")
            << "right" << false << "a byte short" << true
            << QStringList{"S_today.mp4", "U_kept.mp4", "U_old.mp4", "W_old.mp4"} << 0 << 0;
        QTest::newRow("nothing free")
            << "right" << false << "none" << true << QStringList{"U_kept.mp4", "W_old.mp4"} << 0 << 1;
        QTest::newRow("a year ahead from the start")
            << "year ahead" << false << "plenty" << false << QStringList{"U_kept.mp4", "U_old.mp4"} << 0 << 0;
        // Retention for clips never sent counts from the newest day folder when the clock runs
        // ahead of it: yesterday's clip stays, the old one goes for room, named.
        QTest::newRow("a year ahead from the start, nothing free")
            << "year ahead" << false << "none" << false << QStringList{"U_kept.mp4"} << 0 << 1;
        // The servers say at once that the clock runs a year ahead: nothing goes by age, and for room
        // only what the server has.
        QTest::newRow("a year ahead from the start, the servers tell")
            << "year ahead" << true << "plenty" << false
            << QStringList{"S_kept.mp4", "S_old.mp4", "S_today.mp4", "U_kept.mp4", "U_old.mp4"} << 1 << 0;
        QTest::newRow("a year ahead from the start, the servers tell, nothing free")
            << "year ahead" << true << "none" << false << QStringList{"U_kept.mp4", "U_old.mp4"} << 1 << 0;
        // The servers are silent, and the recorder, with the same clock, made a day folder a year
        // ahead: the day the clock was last trusted (before the restart) bounds the days worked.
        QTest::newRow("a year ahead from the start, its own day folder, nothing free")
            << "year ahead, trusted before" << false << "none" << false
            << QStringList{"U_future.mp4", "U_kept.mp4"} << 0 << 1;
        QTest::newRow("behind a day already worked")
            << "behind" << false << "plenty" << true << keptAll + QStringList{"S_old.mp4", "W_old.mp4"} << 1
            << 0;
        QTest::newRow("steps a year ahead")
            << "step ahead" << false << "plenty" << false << keptAll << 1 << 0;
        QTest::newRow("steps back a day") << "step back" << false << "plenty" << false << keptAll << 1 << 0;
        QTest::newRow("steps ahead, nothing free")
            << "step ahead" << false << "none" << false << QStringList{"U_kept.mp4", "U_old.mp4"} << 1 << 0;
    }
    void passesDeleteWhatTheRulesAllow() {
        QFETCH(QString, clock);
        QFETCH(bool, servers);
        QFETCH(QString, free);
        QFETCH(bool, writing);
        QFETCH(QStringList, left);
        QFETCH(int, clockLines);
        QFETCH(int, unsentNamed);

        Station station(clock.startsWith("year ahead") ? 365 : 0, servers, clock.endsWith("trusted before"));
        QVERIFY(station.ready.isReady());
        if (writing)
            station.add(station.old, "W_old.mp4", true, 3);
        if (clock == "year ahead, trusted before")
            station.add(station.clock.now().date(), "U_future.mp4", false);
        if (clock == "behind")
            station.markSent(station.today.addDays(5), "Later.mp4");
        Engine& engine = *station.ready.engine;
        engine.runWorkPass();

        station.clock.advanceSeconds(180);
        if (clock == "step ahead")
            station.clock.set(station.clock.now().addDays(365));
        if (clock == "step back")
            station.clock.set(station.clock.now().addDays(-1));
        if (free != "plenty")
            station.capacity = station.usedBytes() + (free == "a byte short" ? floorBytes - 1 : 0);
        engine.runWorkPass();

        left.sort();
        QCOMPARE(station.remaining(), left);
        QCOMPARE(station.logged(u"시계 이상, 보관 기간 삭제 멈춤 : "_s).size(), clockLines);
        QCOMPARE(engine.status().clockInDoubt, clockLines > 0);
        const QStringList named = station.logged(u"여유 공간 확보로 미전송 영상 삭제 : "_s);
        QCOMPARE(named.size(), unsentNamed);
        for (const QString& line : named)
            QVERIFY2(line.endsWith("/U_old.mp4"), qPrintable(line));
        // The pass that deleted for room says so once, with the count and the bytes.
        QCOMPARE(station.logged(u"여유 공간 확보 : 영상 "_s).size(), free == "plenty" ? 0 : 1);
        QCOMPARE(engine.status().roomShort, free == "none");
    }

    // A day folder on another volume (a junction in the root, a mount) that is not short keeps its
    // clips, even those past retention never sent: deleting them would free nothing where the
    // recorder writes. What the pass freed is measured, not counted.
    void floorCountsOnTheVolumeOfEachFolder() {
        Station station;
        QVERIFY(station.ready.isReady());
        const QString oldFolder = station.home().recordingsRoot() + "/" + station.old.toString("yyyyMMdd");
        station.volumeFree = [&station, oldFolder](const QString& path) {
            return std::optional<qint64>(path.startsWith(oldFolder) ? plenty
                                                                    : station.capacity - station.usedBytes());
        };
        station.capacity = station.usedBytes();
        QStringList history;
        connect(&station.ready.engine->history(), &common::History::lineAdded,
                [&](const QString& line) { history << line; });
        station.ready.engine->runWorkPass();

        QCOMPARE(station.remaining(), QStringList({"U_kept.mp4", "U_old.mp4"}));
        QVERIFY(station.logged(u"여유 공간 확보로 미전송 영상 삭제 : "_s).isEmpty());
        QVERIFY(station.ready.engine->status().roomShort);
        const qint64 freed =
            QByteArray("S_kept.mp4").size() + QByteArray("S_today.mp4").size() + 2 * mp4Clip().size();
        QVERIFY2(
            history.contains(u"여유 공간 확보 : 영상 2건 삭제 (%1 바이트), 실제 확보 %1 바이트"_s.arg(freed)),
            qPrintable(history.join(u'\n')));
    }

    // An unsent clip goes for room only once the log names it on disk: a log that cannot be written
    // keeps every one of them, and the history says why.
    void unsentClipsStayWhileTheLogCannotNameThem() {
        Station station;
        QVERIFY(station.ready.isReady());
        QVERIFY(QDir().mkpath(station.home().filePath(u"log/cctv_upload.log"_s)));
        station.capacity = station.usedBytes();
        QStringList history;
        connect(&station.ready.engine->history(), &common::History::lineAdded,
                [&](const QString& line) { history << line; });
        station.ready.engine->runWorkPass();

        QCOMPARE(station.remaining(), QStringList({"U_kept.mp4", "U_old.mp4"}));
        QVERIFY2(
            history.contains(u"여유 공간 부족 : 작업 기록을 쓸 수 없어 미전송 영상을 삭제하지 않았습니다"_s),
            qPrintable(history.join(u'\n')));
    }

    // A day past retention that keeps clips not sent is told once, not every pass, and shows in the
    // status; once the server has them all, the day goes.
    void keptClipsAreToldOnceAndSentLater() {
        Station station;
        QVERIFY(station.ready.isReady());
        Engine& engine = *station.ready.engine;
        engine.runWorkPass();
        engine.runWorkPass();
        const QString told =
            u"보관 기간이 지난 미전송 영상 보존 : %1 : 1건"_s.arg(station.old.toString(Qt::ISODate));
        QCOMPARE(station.logged(told).size(), 1);
        QCOMPARE(engine.status().keptPastRetention, std::optional<int>(1));
        QVERIFY(engine.status().oldestUnsentLastWrite.isValid());

        station.storage.statusFor = {};
        engine.runWorkPass(); // sends both clips not sent
        engine.runWorkPass(); // purges the old day, now all sent
        QVERIFY(station.storage.fileNames().contains(u"U_old.mp4"_s));
        QVERIFY(!QFileInfo::exists(station.home().recordingsRoot() + "/" + station.old.toString("yyyyMMdd")));
        QCOMPARE(engine.status().keptPastRetention, std::optional<int>(0));
        QVERIFY(!engine.status().oldestUnsentLastWrite.isValid());
    }
};

QTEST_GUILESS_MAIN(DeletionRulesTest)
#include "deletion_rules_test.moc"
