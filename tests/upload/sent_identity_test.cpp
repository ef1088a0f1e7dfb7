// What "sent" rests on: a ledger line speaks for one file only, the program's record says which bytes
// went up under it, and a command names a clip by its day and exact name.
#include "engine_fixture.h"
#include "storage_server.h"
#include "test_system.h"

#include "platform/platform.h"
#include "recordings/recording_name.h"
#include "recordings/upload_record.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

using namespace engine;
using namespace Qt::StringLiterals;

namespace {

// An hour back: settled. Asked when a clip is written, not when the program starts.
QDateTime settled() {
    return QDateTime::currentDateTime().addSecs(-3600);
}

// A station whose storage server takes everything, with its working day's folder at hand.
struct Station {
    StorageServer storage;
    ReadyEngine ready{storage.baseUrl()};
    Engine& engine = *ready.engine;

    QByteArray folder(const QDate& day) const {
        const QString path = ready.home.recordingsRoot() + u'/' + day.toString(u"yyyyMMdd"_s);
        QDir().mkpath(path);
        return platform::nativePath(path) + '/';
    }
    bool write(const QByteArray& storedName, const QByteArray& payload,
               const QDateTime& lastWrite = settled(), const QDate& day = {}) const {
        return test_system::writeFileAt(folder(day.isValid() ? day : ready.today()) + storedName,
                                        mp4Clip(payload), lastWrite);
    }
    // The working day listed anew: each clip's exact name and whether it counts as sent.
    QMap<QByteArray, bool> listedSent() {
        engine.loadDay();
        QMap<QByteArray, bool> sent;
        for (const recordings::ListedClip& clip : engine.clips())
            sent.insert(clip.storedName, clip.sent);
        return sent;
    }
    QString recordPath() const {
        return ready.home.filePath(u"log/live_"_s + ready.today().toString(u"yyyyMMdd"_s) + u".sent"_s);
    }
};

} // namespace

class SentIdentityTest : public QObject {
    Q_OBJECT

private slots:
    // Two files whose names differ only where a careless comparison looks away: the line the first
    // one's upload left says nothing of the second, and the two reach the server under names no
    // server that folds names could take for one, whether they are sent apart or together.
    void twinsAreEachSentUnderTheirOwnName_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("together");
        const QList<std::tuple<const char*, QByteArray, QByteArray>> twins{
            {"letter case", "A_1.mp4", "a_1.mp4"},
            {"leading blank", "A_1.mp4", " A_1.mp4"},
            {"trailing tab", "A_1.mp4", "A_1.mp4\t"},
            {"escaped byte", "%FF1.mp4",
             "\xFF"
             "1.mp4"},
            {"compatibility character", "K_1.mp4", u"\u212A_1.mp4"_s.toUtf8()},
        };
        for (const auto& [what, first, second] : twins) {
            QTest::addRow("%s, one after the other", what) << first << second << false;
            QTest::addRow("%s, together", what) << first << second << true;
        }
    }
    void twinsAreEachSentUnderTheirOwnName() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, together);
        for (const QByteArray& name : {first, second}) {
            const bool control =
                std::any_of(name.cbegin(), name.cend(), [](char byte) { return quint8(byte) < 0x20; });
            if ((control || !platform::isTextName(name)) && test_system::whyNoByteNames())
                QSKIP(test_system::whyNoByteNames());
        }
        if (test_system::whyNamesIgnoreCase() && first.toLower() == second.toLower())
            QSKIP(test_system::whyNamesIgnoreCase());
        Station station;
        QVERIFY(station.ready.isReady());
        QVERIFY(station.write(first, "first"));
        if (!together) {
            station.engine.loadDay();
            station.engine.uploadList();
            QCOMPARE(station.storage.uploads().size(), 1);
        }
        QVERIFY(station.write(second, "second"));
        QCOMPARE(station.listedSent().value(second), false);

        station.engine.uploadList();
        const QList<StorageServer::Upload> uploads = station.storage.uploads();
        QCOMPARE(uploads.size(), 2);
        QCOMPARE(QSet<QByteArray>({uploads.at(0).content, uploads.at(1).content}),
                 QSet<QByteArray>({mp4Clip("first"), mp4Clip("second")}));
        QVERIFY2(recordings::sentNameKey(uploads.at(0).fileName.toUtf8()) !=
                     recordings::sentNameKey(uploads.at(1).fileName.toUtf8()),
                 qPrintable(uploads.at(0).fileName + u" / "_s + uploads.at(1).fileName));
        const QMap<QByteArray, bool> sent = station.listedSent();
        QCOMPARE(sent.value(first), true);
        QCOMPARE(sent.value(second), true);
    }

    // The recorder writes a clip again after its upload: the server has the old bytes only, so the
    // new ones are not "sent" and go up again.
    void rewrittenClipIsSentAgain() {
        Station station;
        QVERIFY(station.ready.isReady());
        QVERIFY(station.write("R_1.mp4", "first take"));
        station.engine.loadDay();
        station.engine.uploadList();
        QCOMPARE(station.listedSent().value("R_1.mp4"), true);

        QVERIFY(station.write("R_1.mp4", "second take", settled().addSecs(600)));
        QCOMPARE(station.listedSent().value("R_1.mp4"), false);
        station.engine.uploadList();
        QCOMPARE(station.storage.uploads().size(), 2);
        QCOMPARE(station.storage.uploads().at(1).content, mp4Clip("second take"));
        QCOMPARE(station.listedSent().value("R_1.mp4"), true);
        // One ledger line, two records, each with the digest of what went up.
        QCOMPARE(station.ready.ledgerLines(), QStringList{u"R_1.mp4=1"_s});
        const auto record = recordings::UploadRecord::read(station.recordPath());
        QVERIFY(record);
        QCOMPARE(record->entries().size(), 2);
        QCOMPARE(record->entries().at(1).sha256,
                 QCryptographicHash::hash(mp4Clip("second take"), QCryptographicHash::Sha256).toHex());
    }

    // Each entry of the record carries the hash of the one before it: an edited or removed line shows,
    // and what follows it (with the lines nobody recorded) vouches for nothing any more.
    void recordThatDoesNotHoldTogetherVouchesForNothing_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("firstSent");
        QTest::addColumn<bool>("secondSent");
        QTest::newRow("intact") << "" << true << true;
        QTest::newRow("first line edited") << "edit" << true << false;
        QTest::newRow("first line removed") << "remove" << false << false;
    }
    void recordThatDoesNotHoldTogetherVouchesForNothing() {
        QFETCH(QString, change);
        QFETCH(bool, firstSent);
        QFETCH(bool, secondSent);
        Station station;
        QVERIFY(station.ready.isReady());
        QVERIFY(station.write("A_1.mp4", "a"));
        QVERIFY(station.write("B_2.mp4", "b"));
        station.engine.loadDay();
        station.engine.uploadList();
        QList<QByteArray> lines = readBytes(station.recordPath()).split('\n');
        QCOMPARE(lines.size(), 3); // two entries and what follows the last LF
        if (change == "edit")
            lines[0].replace("200 OK", "200 Fine");
        if (change == "remove")
            lines.removeFirst();
        QVERIFY(writeBytes(station.recordPath(), lines.join('\n')));

        const QMap<QByteArray, bool> sent = station.listedSent();
        QCOMPARE(sent.value("A_1.mp4"), firstSent);
        QCOMPARE(sent.value("B_2.mp4"), secondSent);
    }

    // The operator marks a clip of the list on screen while a command to list another day waits:
    // the mark names the clip it was meant for, and no clip of the other day is sent twice.
    void markNamesTheClipByItsDay() {
        Station station;
        QVERIFY(station.ready.isReady());
        const QDate today = station.ready.today();
        const QDate yesterday = today.addDays(-1);
        QVERIFY(station.write("T_1.mp4", "today"));
        QVERIFY(station.write("Y_1.mp4", "yesterday", settled(), yesterday));
        station.ready.home.writeFile(RecordingsHome::ledgerName(yesterday), "Y_1.mp4=1\r\n");
        station.engine.loadDay();
        QSignalSpy listed(&station.engine, &Engine::clipsListed);
        QSignalSpy marked(&station.engine, &Engine::markedNotSent);

        station.engine.post({Command::Kind::PickDay, yesterday});
        station.engine.post({Command::Kind::LoadDay});
        station.engine.post({Command::Kind::MarkNotSent, today, "T_1.mp4"});
        station.engine.post({Command::Kind::LoadDay});
        QTRY_COMPARE(listed.size(), 2);
        QCOMPARE(station.engine.workingDay(), yesterday);
        QCOMPARE(marked.size(), 0);
        station.engine.uploadList();
        QCOMPARE(station.storage.uploads().size(), 0);

        station.engine.post({Command::Kind::MarkNotSent, yesterday, "Y_1.mp4"});
        QTRY_COMPARE(marked.size(), 1);
        station.engine.uploadList();
        QCOMPARE(station.storage.fileNames(), QStringList{u"Y_1.mp4"_s});
    }
};

QTEST_GUILESS_MAIN(SentIdentityTest)
#include "sent_identity_test.moc"
