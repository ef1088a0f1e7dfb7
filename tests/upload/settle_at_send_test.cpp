// A clip must still be settled the moment it goes out, on the working day and on catch-up days
// alike: one its recorder wrote again, or holds open, after the listing chose it waits for a later
// pass. That is no failure: its row says "녹화 중", and neither the history nor the log reports it.
#include "built_programs.h"
#include "engine_fixture.h"
#include "storage_server.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace engine;
using namespace Qt::StringLiterals;

namespace {

// Appends to a clip and dates it now, as a recorder that reopened it to finish it.
bool writeAgain(const QString& path) {
    QFile clip(path);
    return clip.open(QIODevice::Append) && clip.write("more") == 4 && (clip.close(), true) &&
           setLastWrite(path, QDateTime::currentDateTime());
}

QStringList failureLines(const QSignalSpy& history) {
    QStringList lines;
    for (const QList<QVariant>& line : history)
        if (line.first().toString().contains(u"실패"_s))
            lines << line.first().toString();
    return lines;
}

} // namespace

class SettleAtSendTest : public QObject {
    Q_OBJECT

private slots:
    void clipWrittenAgainWaitsForALaterPass_data() {
        QTest::addColumn<int>("daysBack");
        QTest::newRow("working day") << 0;
        QTest::newRow("catch-up day") << 1;
    }

    void clipWrittenAgainWaitsForALaterPass() {
        QFETCH(int, daysBack);
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        Engine& engine = *ready.engine;
        const QDate day = ready.today().addDays(-daysBack);
        ready.home.addRecording(day, u"A_1.mp4"_s, "first");
        const QString second = ready.home.addRecording(day, u"B_2.mp4"_s, "second");
        // While the first clip goes out, the recorder writes the second again.
        std::atomic<bool> writtenAgain{false};
        storage.onUpload = [&](int number, const QString&) {
            if (number == 1)
                writtenAgain = writeAgain(second);
        };
        QSignalSpy history(&engine.history(), &common::History::lineAdded);
        QSignalSpy outcomes(&engine, &Engine::clipOutcome);
        const auto pass = [&] {
            if (daysBack == 0) {
                engine.loadDay();
                engine.uploadList();
            } else {
                engine.runWorkPass();
            }
        };

        pass();

        QVERIFY(writtenAgain);
        QCOMPARE(storage.fileNames(), QStringList{u"A_1.mp4"_s});
        QCOMPARE(ready.home.ledgerLines(day), QStringList{u"A_1.mp4=1"_s});
        QCOMPARE(failureLines(history), QStringList());
        QCOMPARE(ready.home.logMessages(), QStringList());
        QVERIFY(!engine.status().lastFailureAt.isValid());
        if (daysBack == 0) {
            QVERIFY(!engine.clips().at(1).sent);
            QCOMPARE(rowsWithOutcome(outcomes, upload::ClipOutcome::Kind::NotSettled), QList<int>{1});
        }

        // Settled again, it goes out whole in a later pass.
        storage.onUpload = {};
        QVERIFY(setLastWrite(second, QDateTime::currentDateTime().addSecs(-30 * 60)));
        pass();
        QCOMPARE(storage.fileNames(), (QStringList{u"A_1.mp4"_s, u"B_2.mp4"_s}));
        QCOMPARE(storage.uploads().last().content, readBytes(second));
        QCOMPARE(ready.home.ledgerLines(day), (QStringList{u"A_1.mp4=1"_s, u"B_2.mp4=1"_s}));
    }

    void clipHeldOpenByItsRecorderIsNoFailure() {
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        Engine& engine = *ready.engine;
        const QString clip = ready.addRecording(u"R_1.mp4"_s, "recording");
        QProcess recorder;
        recorder.start(builtProgram(CLIP_WRITER_FILE), {clip});
        QVERIFY(recorder.waitForReadyRead(10000));
        QSignalSpy history(&engine.history(), &common::History::lineAdded);
        QSignalSpy outcomes(&engine, &Engine::clipOutcome);

        engine.loadDay();
        engine.uploadList();

        QVERIFY(storage.uploads().isEmpty());
        QVERIFY(!engine.clips().at(0).sent);
        QCOMPARE(rowsWithOutcome(outcomes, upload::ClipOutcome::Kind::NotSettled), QList<int>{0});
        QCOMPARE(failureLines(history), QStringList());
        QCOMPARE(ready.home.logMessages(), QStringList());

        recorder.kill();
        recorder.waitForFinished();
        engine.uploadList();
        QCOMPARE(storage.fileNames(), QStringList{u"R_1.mp4"_s});
        QVERIFY(engine.clips().at(0).sent);
    }
};

QTEST_GUILESS_MAIN(SettleAtSendTest)
#include "settle_at_send_test.moc"
