// The day ledger on a log folder that takes no more bytes, and edited by someone else while a pass
// runs: nothing goes out whose record cannot be kept, a full disk costs at most one clip sent twice,
// and no edit made during a pass is undone by it.
#include "engine_fixture.h"
#include "history_lines.h"
#include "storage_server.h"
#include "test_system.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace engine;

namespace {

const QString ledgerNotSaved = QStringLiteral("업로드 기록 저장 실패 : ");
const QStringList clips = {QStringLiteral("A_1.mp4"), QStringLiteral("B_2.mp4"), QStringLiteral("C_3.mp4")};

// Smaller than the byte-order mark a new ledger starts with: no ledger save fits.
constexpr qint64 fullDisk = 2;

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

QStringList sentLines(const QStringList& names) {
    QStringList lines;
    for (const QString& name : names)
        lines.append(name + QStringLiteral("=1"));
    return lines;
}

// Today's recordings of the clips, each holding its own name.
void recordClips(const ReadyEngine& ready) {
    for (const QString& clip : clips)
        ready.addRecording(clip, clip.toUtf8());
}

// Writes the ledger as another program would: in place, or through a new file renamed over it.
bool writeLedger(const QString& path, const QStringList& lines, bool replaceFile) {
    const QByteArray bytes = "\xEF\xBB\xBF" + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    if (!replaceFile)
        return writeBytes(path, bytes);
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

class LedgerSaveTest : public QObject {
    Q_OBJECT

private slots:
    // While no ledger save fits, each pass sends nothing and says why once; the window learns
    // that the ledger cannot be written. With room again, the next pass sends every clip once.
    void unwritableLedgerSendsNothing_data() {
        QTest::addColumn<QByteArray>("ledger"); // empty: none yet
        QTest::addColumn<QStringList>("sentOnceFreed");
        QTest::newRow("ledger with a line")
            << QByteArray("A_1.mp4=1\r\n") << QStringList{"B_2.mp4", "C_3.mp4"};
        QTest::newRow("no ledger yet") << QByteArray() << clips;
    }
    void unwritableLedgerSendsNothing() {
        QFETCH(QByteArray, ledger);
        QFETCH(QStringList, sentOnceFreed);
        if (const char* why = test_system::whyNoFileSizeLimit())
            QSKIP(why);
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        recordClips(ready);
        if (!ledger.isEmpty())
            ready.home.writeFile(ready.ledgerName(), ledger);
        const QString ledgerPath = ready.home.filePath(ready.ledgerName());
        Engine& engine = *ready.engine;
        HistoryLines history(engine);
        QSignalSpy writable(&engine, &Engine::ledgerWritableChanged);

        {
            const test_system::FileSizeLimit full(fullDisk);
            for (int pass = 1; pass <= 3; ++pass) {
                engine.runWorkPass();
                const QStringList lines = history.take();
                QCOMPARE(HistoryLines::startingWith(lines, ledgerNotSaved).size(), 1);
                QCOMPARE(HistoryLines::uploads(lines), QStringList());
                QCOMPARE(storage.fileNames(), QStringList());
            }
            QVERIFY(!engine.ledgerWritable());
        }
        if (ledger.isEmpty())
            QVERIFY(!QFileInfo::exists(ledgerPath));
        else
            QCOMPARE(ready.home.readFile(ready.ledgerName()), ledger);

        engine.runWorkPass();
        QCOMPARE(sorted(storage.fileNames()), sentOnceFreed);
        QCOMPARE(sorted(ready.ledgerLines()), sentLines(clips));
        const QStringList lines = history.take();
        QCOMPARE(HistoryLines::startingWith(lines, ledgerNotSaved), QStringList());
        QCOMPARE(sorted(HistoryLines::uploads(lines)), sentOnceFreed);
        QVERIFY(engine.ledgerWritable());
        QCOMPARE(writable.size(), 2);
        QCOMPARE(writable.at(0).at(0).toBool(), false);
        QCOMPARE(writable.at(1).at(0).toBool(), true);
    }

    // The disk fills after the first upload of a pass: the second clip goes out but cannot be
    // recorded, which ends the pass; the next pass sends nothing. Once there is room, that clip
    // and the last one are sent: one clip went out twice, no other.
    void diskFillingDuringAPassCostsOneResend() {
        if (const char* why = test_system::whyNoFileSizeLimit())
            QSKIP(why);
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        recordClips(ready);
        Engine& engine = *ready.engine;
        HistoryLines history(engine);
        std::optional<test_system::FileSizeLimit> full;
        bool filled = false;
        QObject::connect(&engine, &Engine::passProgress, &engine, [&] {
            if (!filled && storage.uploads().size() == 1) {
                full.emplace(fullDisk);
                filled = true;
            }
        });

        engine.runWorkPass();
        QVERIFY(filled);
        QCOMPARE(storage.uploads().size(), 2);
        const QString first = storage.fileNames().at(0);
        const QString unrecorded = storage.fileNames().at(1);
        QCOMPARE(ready.ledgerLines(), sentLines({first}));
        QCOMPARE(flagOf(engine.clips(), unrecorded), QStringLiteral("N"));
        QStringList lines = history.take();
        QCOMPARE(HistoryLines::uploads(lines), QStringList({first}));
        QCOMPARE(HistoryLines::startingWith(lines, ledgerNotSaved).size(), 1);

        engine.runWorkPass();
        QCOMPARE(storage.uploads().size(), 2);
        QCOMPARE(HistoryLines::startingWith(history.take(), ledgerNotSaved).size(), 1);

        full.reset();
        engine.runWorkPass();
        const QStringList sent = storage.fileNames();
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent.count(unrecorded), 2);
        QStringList others = clips;
        others.removeOne(first);
        QCOMPARE(sorted(sent.mid(2)), others);
        QCOMPARE(sorted(ready.ledgerLines()), sentLines(clips));
    }

    // Between the first and the second upload of a pass another program edits the ledger. The
    // pass's later records keep that edit: a line deleted (or set to another value) stays so, and
    // the next pass sends that clip again; a line added is kept.
    void ledgerEditsDuringAPassSurvive_data() {
        QTest::addColumn<bool>("replaceFile");
        QTest::addColumn<QString>("firstLineBecomes"); // %1: the first clip sent; empty: deleted
        QTest::addColumn<QString>("addedLine");
        // Each edit keeps the ledger's size: only the file's identity or its times tell of it.
        QTest::newRow("line deleted in place, one added")
            << false << QString() << QStringLiteral("D_4.mp4=1");
        QTest::newRow("line deleted through a new file, one added")
            << true << QString() << QStringLiteral("D_4.mp4=1");
        QTest::newRow("value changed in place") << false << QStringLiteral("%1=0") << QString();
    }
    void ledgerEditsDuringAPassSurvive() {
        QFETCH(bool, replaceFile);
        QFETCH(QString, firstLineBecomes);
        QFETCH(QString, addedLine);
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        recordClips(ready);
        ready.home.writeFile(ready.ledgerName(), "\xEF\xBB\xBFZ_0.mp4=1\r\n");
        const QString ledgerPath = ready.home.filePath(ready.ledgerName());
        Engine& engine = *ready.engine;
        QStringList edited;
        bool editDone = false;
        QObject::connect(&engine, &Engine::passProgress, &engine, [&] {
            if (editDone || storage.uploads().size() != 1)
                return;
            const QString first = storage.fileNames().at(0);
            edited = ready.ledgerLines();
            const qsizetype line = edited.indexOf(first + QStringLiteral("=1"));
            if (firstLineBecomes.isEmpty())
                edited.removeAt(line);
            else
                edited[line] = firstLineBecomes.arg(first);
            if (!addedLine.isEmpty())
                edited.append(addedLine);
            editDone = writeLedger(ledgerPath, edited, replaceFile);
        });

        engine.runWorkPass();
        QVERIFY(editDone);
        const QStringList sent = storage.fileNames();
        QCOMPARE(sorted(sent), clips);
        QCOMPARE(ready.ledgerLines(), edited + sentLines(sent.mid(1)));

        engine.runWorkPass();
        QCOMPARE(storage.fileNames(), sent + QStringList({sent.first()}));
        QStringList expected = edited + sentLines(sent.mid(1));
        if (firstLineBecomes.isEmpty())
            expected.append(sent.first() + QStringLiteral("=1"));
        else
            expected.replace(expected.indexOf(firstLineBecomes.arg(sent.first())), sent.first() + "=1");
        QCOMPARE(ready.ledgerLines(), expected);
    }
};

QTEST_GUILESS_MAIN(LedgerSaveTest)
#include "ledger_save_test.moc"
