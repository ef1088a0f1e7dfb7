// The search for a parcel in the other kept days: the engine lists the day that has it and
// gives its row, or says in the history pane why it did not.
#include "engine_fixture.h"
#include "storage_server.h"

#include <QSignalSpy>
#include <QTest>

using namespace engine;
using namespace Qt::Literals::StringLiterals;

// Each case builds its own storage server and ready engine, lays clips on several days before
// today, and calls findParcelInOtherDays once, then checks the returned row, the day the engine
// now lists and the last history line.
class ParcelSearchTest : public QObject {
    Q_OBJECT

private slots:
    void listsTheNewestOtherDayHoldingTheParcel_data() {
        QTest::addColumn<QString>("text");
        // With daysBack 0 the expected working day is today.addDays(0), so a failed or blank
        // search must leave the list on today.
        QTest::addColumn<int>("daysBack"); // 0: no day was listed
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("history");

        // The parcel is on both three and four days back; the newer day is expected, and the
        // spaces and hyphens around the text do not stop the match.
        QTest::newRow("invoice with hyphens") << u" 5555-5555 "_s << 3 << u"5555555555_b.mp4"_s << QString();
        // Lower-case "OLD" finds "_old" five days back, so the match on file names ignores letter
        // case.
        QTest::newRow("file name") << u"OLD"_s << 5 << u"7777777777_old.mp4"_s << QString();
        QTest::newRow("only still being written")
            << u"8888888888"_s << 0 << QString() << u"검색 결과 없음 : 8888888888"_s;
        // A clip sixty days back lies outside the kept days the search looks at, so it is reported
        // as not found.
        QTest::newRow("only past the retention period")
            << u"9999999999"_s << 0 << QString() << u"검색 결과 없음 : 9999999999"_s;
        // A blank search neither changes the day nor writes any history line.
        QTest::newRow("blank") << u"  "_s << 0 << QString() << QString();
    }

    void listsTheNewestOtherDayHoldingTheParcel() {
        QFETCH(QString, text);
        QFETCH(int, daysBack);
        QFETCH(QString, fileName);
        QFETCH(QString, history);

        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        const QDate today = ready.today();
        ready.home.addRecording(today.addDays(-3), u"1111111111_a.mp4"_s, "a");
        ready.home.addRecording(today.addDays(-3), u"5555555555_b.mp4"_s, "b");
        ready.home.addRecording(today.addDays(-4), u"5555555555_c.mp4"_s, "c");
        ready.home.addRecording(today.addDays(-5), u"7777777777_old.mp4"_s, "old");
        // Last written one minute ago, this clip counts as still being written and is left out of
        // the search.
        ready.home.addRecording(today.addDays(-2), u"8888888888_late.mp4"_s, "late", 1);
        ready.home.addRecording(today.addDays(-60), u"9999999999_gone.mp4"_s, "gone");
        Engine& engine = *ready.engine;
        // The spy starts after the fixture is set up, so only lines the search itself writes are
        // seen.
        QSignalSpy lines(&engine.history(), &common::History::lineAdded);

        const std::optional<int> row = engine.findParcelInOtherDays(text);

        QCOMPARE(row.has_value(), daysBack > 0);
        QCOMPARE(engine.workingDay(), today.addDays(-daysBack));
        if (row) {
            QCOMPARE(engine.clips().at(*row).shownName, fileName);
            QVERIFY(!engine.clips().isEmpty()); // the whole day is listed
        }
        // Only the last history line is compared; no line at all stands for an empty string.
        QCOMPARE(lines.isEmpty() ? QString() : lines.last().first().toString(), history);
    }

    // While work runs the search refuses and the list stays on today; once stopped, the same text
    // finds the only clip of that day at row 0.
    void workKeepsTheListOnItsDay() {
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        const QDate today = ready.today();
        ready.home.addRecording(today.addDays(-3), u"5555555555_b.mp4"_s, "b");
        Engine& engine = *ready.engine;
        engine.startWork();
        QVERIFY(engine.working());
        QSignalSpy lines(&engine.history(), &common::History::lineAdded);

        QCOMPARE(engine.findParcelInOtherDays(u"5555555555"_s), std::nullopt);

        QCOMPARE(engine.workingDay(), today);
        QCOMPARE(lines.last().first().toString(), u"작업 중에는 다른 날짜를 찾지 않습니다"_s);
        engine.stopWork();
        QCOMPARE(engine.findParcelInOtherDays(u"5555555555"_s), std::optional<int>(0));
    }
};

QTEST_GUILESS_MAIN(ParcelSearchTest)
#include "parcel_search_test.moc"
