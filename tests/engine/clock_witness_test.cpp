// The station's clock questioned against the servers' Date and the boot clock, as a pass looks at it
// before anything is deleted by age; what it learnt survives a restart.
#include "test_clock.h"

#include "engine/clock_witness.h"

#include <QTemporaryDir>
#include <QTest>

using namespace engine;
using namespace Qt::StringLiterals;

namespace {

const QDateTime realNow = QDateTime::currentDateTime();

// A station clock and the servers' true time, both moved by the test.
struct Station {
    QTemporaryDir home;
    TestClock clock{realNow};
    QDateTime serverTime = realNow;
    common::Timings timings;
    std::optional<ClockWitness> witness;

    Station() {
        clock.drive(timings);
        restart();
    }
    void restart() { witness.emplace(timings, home.filePath(u"trusted_time.txt"_s)); }
    // Time passes for the station and the servers alike; the station's clock gains gainSeconds.
    void pass(qint64 seconds, qint64 gainSeconds = 0) {
        clock.advanceSeconds(seconds);
        clock.set(clock.now().addSecs(gainSeconds));
        serverTime = serverTime.addSecs(seconds);
    }
    void serverAnswers() { witness->noteServerTime(serverTime); }
    ClockVerdict look() { return witness->look({}); }
};

} // namespace

class ClockWitnessTest : public QObject {
    Q_OBJECT

private slots:
    // A station clock off from the servers' by more than a few minutes is in doubt from the first
    // answer, and the news says which way and how far.
    void offsetFromTheServers_data() {
        QTest::addColumn<qint64>("offsetSeconds");
        QTest::addColumn<bool>("inDoubt");
        QTest::addColumn<QString>("news");
        QTest::newRow("a year ahead")
            << qint64(365) * 86400 << true << u"시계가 서버보다 525600분 빠릅니다"_s;
        QTest::newRow("twenty minutes behind") << qint64(-1200) << true << u"시계가 서버보다 20분 느립니다"_s;
        QTest::newRow("two minutes ahead") << qint64(120) << false << QString();
    }
    void offsetFromTheServers() {
        QFETCH(qint64, offsetSeconds);
        QFETCH(bool, inDoubt);
        QFETCH(QString, news);
        Station station;
        station.clock.set(realNow.addSecs(offsetSeconds));
        station.serverAnswers();
        const ClockVerdict verdict = station.look();
        QCOMPARE(verdict.inDoubt, inDoubt);
        QCOMPARE(verdict.news, news);
        QCOMPARE(verdict.lastTrustedDay.isValid(), !inDoubt);
    }

    // A clock that gains three minutes every pass never steps far enough between two looks to be
    // seen by the boot clock alone; the servers see it once it is off by more than five minutes,
    // and the doubt clears as soon as it is put right, not a day later.
    void creepingClockIsCaughtAndClearedByTheServers() {
        Station station;
        station.serverAnswers();
        QVERIFY(!station.look().inDoubt);
        station.pass(180, 180);
        station.serverAnswers();
        QVERIFY(!station.look().inDoubt);
        station.pass(180, 180);
        station.serverAnswers();
        const ClockVerdict off = station.look();
        QVERIFY(off.inDoubt);
        QCOMPARE(off.news, u"시계가 서버보다 6분 빠릅니다"_s);

        station.pass(180);
        station.clock.set(station.serverTime); // a time service puts it right: a step back of 6 minutes
        station.serverAnswers();
        QVERIFY(!station.look().inDoubt);
    }

    // Without a server's word the boot clock is the witness: a step keeps the clock in doubt, also
    // across a restart, until a server agrees.
    void stepSurvivesARestartUntilTheServersAgree() {
        Station station;
        QVERIFY(!station.look().inDoubt);
        station.pass(180, 3600);
        QVERIFY(station.look().inDoubt);

        station.restart();
        QVERIFY(station.look().inDoubt);
        station.clock.set(station.serverTime);
        station.serverAnswers();
        QVERIFY(!station.look().inDoubt);
        station.restart();
        QVERIFY(!station.look().inDoubt);
    }

    // The day the servers last vouched for the clock is kept: after a restart with the clock a year
    // ahead and no server to ask, day folders dated after it are known not to be days worked.
    void lastTrustedDaySurvivesARestart() {
        Station station;
        station.serverAnswers();
        QCOMPARE(station.look().lastTrustedDay, realNow.date());
        station.restart();
        station.clock.set(realNow.addDays(365));
        QCOMPARE(station.look().lastTrustedDay, realNow.date());
    }
};

QTEST_GUILESS_MAIN(ClockWitnessTest)
#include "clock_witness_test.moc"
