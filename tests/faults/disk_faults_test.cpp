// A log folder that takes no more bytes, or a ledger that cannot be read: a pass records nothing it
// cannot keep, loses no ledger line, says so in the history pane, and work goes on once the folder
// is right again.
#include "engine_fixture.h"
#include "history_lines.h"
#include "storage_server.h"
#include "test_system.h"

#include "log/log_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;

namespace {

const QString ledgerNotSaved = QStringLiteral("업로드 기록 저장 실패 : ");
const QString ledgerNotRead = QStringLiteral("업로드 기록 읽기 실패 : ");

} // namespace

class DiskFaultsTest : public QObject {
    Q_OBJECT

private slots:
    // The first upload of the pass reaches the server, but its ledger line cannot be saved: the
    // pass stops there, the ledger and the operation log keep every byte they had, and the history
    // pane tells of both failures. With room again, the next pass sends that file a second time
    // and records it. Which of the two new files goes first is up to the folder listing.
    void fullLogFolderStopsThePass() {
        if (const char* why = test_system::whyNoFileSizeLimit())
            QSKIP(why);
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        for (const char* name : {"A_1.mp4", "B_2.mp4", "C_3.mp4"})
            ready.addRecording(name, QByteArray(name).repeated(1000));
        ready.home.writeFile(ready.ledgerName(), "A_1.mp4=1\r\n");
        ready.home.writeFile(QStringLiteral("log/cctv_upload.log"),
                             "2024.05.01 10:00:00 : earlier entry\r\n");
        const QByteArray ledgerBefore = ready.home.readFile(ready.ledgerName());
        const QByteArray logBefore = ready.home.readFile(QStringLiteral("log/cctv_upload.log"));
        Engine& engine = *ready.engine;
        HistoryLines history(engine);

        {
            // No file may grow past what the ledger holds now, as on a disk with no room left:
            // neither the ledger nor the operation log can take one more line.
            const test_system::FileSizeLimit full(ledgerBefore.size());
            engine.runWorkPass();
        }
        const QStringList firstPass = storage.fileNames();
        QCOMPARE(firstPass.size(), 1);
        const QString first = firstPass.first();
        QVERIFY2(first == "B_2.mp4" || first == "C_3.mp4", qPrintable(first));
        const QString second = first == "B_2.mp4" ? QStringLiteral("C_3.mp4") : QStringLiteral("B_2.mp4");
        QCOMPARE(ready.home.readFile(ready.ledgerName()), ledgerBefore);
        QCOMPARE(ready.home.readFile(QStringLiteral("log/cctv_upload.log")), logBefore);
        QCOMPARE(flagOf(engine.clips(), first), QStringLiteral("N"));
        QCOMPARE(flagOf(engine.clips(), second), QStringLiteral("N"));
        const QStringList lines = history.take();
        QCOMPARE(HistoryLines::uploads(lines), QStringList());
        QCOMPARE(HistoryLines::startingWith(lines, ledgerNotSaved).size(), 1);
        const QStringList logFailures = HistoryLines::startingWith(lines, log_texts::logWriteFailed);
        QCOMPARE(logFailures.size(), 1);
        QVERIFY2(logFailures.first().contains(log_texts::listUpdateFailed), qPrintable(logFailures.first()));

        engine.runWorkPass();
        QStringList sent = storage.fileNames();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.takeFirst(), first);
        sent.sort();
        QCOMPARE(sent, QStringList({"B_2.mp4", "C_3.mp4"}));
        QStringList recorded = ready.ledgerLines();
        recorded.sort();
        QCOMPARE(recorded, QStringList({"A_1.mp4=1", "B_2.mp4=1", "C_3.mp4=1"}));
        QStringList uploaded = HistoryLines::uploads(history.take());
        uploaded.sort();
        QCOMPARE(uploaded, QStringList({"B_2.mp4", "C_3.mp4"}));
        QCOMPARE(ready.home.readFile(QStringLiteral("log/cctv_upload.log")), logBefore);
    }

    // Between two passes the ledger's place is taken by a folder, which no read gets through (root
    // reads any file whatever its permissions). The pass sends nothing, neither the file the
    // ledger names nor the new one, and leaves the folder as it found it; once the ledger is back,
    // work goes on from where it was.
    void unreadableLedgerStopsUploads() {
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        Engine& engine = *ready.engine;
        ready.addRecording("A_1.mp4", "a");
        engine.runWorkPass();
        QCOMPARE(ready.ledgerLines(), QStringList({"A_1.mp4=1"}));

        ready.addRecording("B_2.mp4", "b");
        const QString ledger = ready.home.filePath(ready.ledgerName());
        const QString aside = ledger + QStringLiteral(".aside");
        QVERIFY(QFile::rename(ledger, aside));
        QVERIFY(QDir().mkpath(ledger + QStringLiteral("/inside")));
        HistoryLines history(engine);
        engine.runWorkPass();
        QCOMPARE(storage.fileNames(), QStringList({"A_1.mp4"}));
        QVERIFY(QFileInfo(ledger + QStringLiteral("/inside")).isDir());
        for (const ListedClip& clip : engine.clips())
            QCOMPARE(clip.sent, false);
        const QStringList lines = history.take();
        QCOMPARE(HistoryLines::uploads(lines), QStringList());
        QCOMPARE(HistoryLines::startingWith(lines, ledgerNotRead).size(), 1);
        const QStringList logged = ready.home.logMessages();
        QCOMPARE(HistoryLines::startingWith(logged, log_texts::uploadListFailed).size(), 1);
        QCOMPARE(HistoryLines::startingWith(logged, log_texts::listUpdateFailed).size(), 1);

        QVERIFY(QDir(ledger).removeRecursively());
        QVERIFY(QFile::rename(aside, ledger));
        engine.runWorkPass();
        QCOMPARE(storage.fileNames(), QStringList({"A_1.mp4", "B_2.mp4"}));
        QCOMPARE(ready.ledgerLines(), QStringList({"A_1.mp4=1", "B_2.mp4=1"}));
        QCOMPARE(HistoryLines::uploads(history.take()), QStringList({"B_2.mp4"}));
    }
};

QTEST_GUILESS_MAIN(DiskFaultsTest)
#include "disk_faults_test.moc"
