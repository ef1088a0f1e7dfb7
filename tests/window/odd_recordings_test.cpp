// The recordings root is written by another program and may hold what no recorder writes: pipes,
// sockets, links to devices or to clips elsewhere, names with line breaks or bytes that are no
// text. Through the window, against a storage server on loopback, every pass must finish, the
// window must keep answering, and each clip must reach the server and the ledger exactly once.
#include "engine_fixture.h"
#include "object_names.h"
#include "storage_server.h"
#include "test_system.h"
#include "window_controls.h"

#include "engine/engine_texts.h"
#include "log/log_texts.h"
#include "platform/platform.h"
#include "test_window.h"
#include "upload/upload_texts.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace common;
using namespace recordings;
using namespace engine;
using namespace Qt::StringLiterals;

namespace {

// Ends the run when the window's thread stops taking events: a blocked open never returns, and
// the test would otherwise only hang.
class Watchdog {
public:
    explicit Watchdog(QObject* context) {
        beat();
        QObject::connect(&m_heartbeat, &QTimer::timeout, context, [this] { beat(); });
        m_heartbeat.start(20);
        m_thread = std::thread([this] {
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (nowMs() - m_lastBeat > 10000)
                    qFatal("the window stopped answering for ten seconds");
            }
        });
    }
    ~Watchdog() {
        m_stop = true;
        m_thread.join();
    }

private:
    static qint64 nowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void beat() { m_lastBeat = nowMs(); }

    QTimer m_heartbeat;
    std::atomic<qint64> m_lastBeat{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class OddRecordingsTest : public QObject {
    Q_OBJECT

private slots:
    void everyClipOnceAndNothingElse() {
        for (const char* why : {test_system::whyNoPipesInFolders(), test_system::whyNoByteNames(),
                                test_system::whyNoSymbolicLinks(), test_system::whyLinksLookLikeTargets()}) {
            if (why)
                QSKIP(why);
        }
        StorageServer storage;
        TestAddressService service(storage.baseUrl());
        RecordingsHome home;
        QTemporaryDir elsewhere;
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime settled = now.addSecs(-3600);
        const QDate day = now.date();
        const QString folder = home.recordingsRoot() + u'/' + day.toString(u"yyyyMMdd"_s);
        QVERIFY(QDir().mkpath(folder));
        const QByteArray dir = platform::nativePath(folder) + '/';

        // What the server and the ledger must end with: the name each clip is sent and recorded
        // under, and its bytes.
        struct Clip {
            QByteArray storedName;
            QString sentName;
            QString shownName;
        };
        const QList<Clip> clips{
            {" 3333333333_1.mp4", u" 3333333333_1.mp4"_s, u"3333333333_1.mp4"_s},
            {"1111111111_1.mp4", u"1111111111_1.mp4"_s, u"1111111111_1.mp4"_s},
            {"2222222222_1.mp4", u"2222222222_1.mp4"_s, u"2222222222_1.mp4"_s},
            {"5555\n6666_1.mp4", u"5555%0A6666_1.mp4"_s, u"5555\uFFFD6666_1.mp4"_s},
            {"6666_1.mp4", u"6666_1.mp4"_s, u"6666_1.mp4"_s},
            {"7777\r8888_1.mp4", u"7777%0D8888_1.mp4"_s, u"7777\uFFFD8888_1.mp4"_s},
            {"\xB0\xA1_1.mp4", u"%B0%A1_1.mp4"_s, u"\uFFFD\uFFFD_1.mp4"_s},
        };
        QHash<QString, QByteArray> expectedUploads;
        for (const Clip& clip : clips) {
            // The clip with a line break is cut short too: its log line must stay one line.
            QByteArray bytes = mp4Clip("clip " + clip.storedName);
            if (clip.storedName.contains('\n'))
                bytes.chop(1);
            QVERIFY(test_system::writeFileAt(dir + clip.storedName, bytes, settled));
            expectedUploads.insert(clip.sentName, bytes);
        }
        const QString outsideClip = elsewhere.filePath(u"elsewhere.mp4"_s);
        QVERIFY(
            test_system::writeFileAt(platform::nativePath(outsideClip), mp4Clip("kept elsewhere"), settled));
        QVERIFY(test_system::makeSymbolicLink(outsideClip, folder + u"/4444444444_1.mp4"_s));
        expectedUploads.insert(u"4444444444_1.mp4"_s, mp4Clip("kept elsewhere"));
        QVERIFY(test_system::makeNamedPipe(folder + u"/9999999999_1.mp4"_s));
        QVERIFY(test_system::makeSocketEntry(folder + u"/9999999999_2.mp4"_s));
        QVERIFY(test_system::makeSymbolicLink(test_system::deviceFile(), folder + u"/9999999999_3.mp4"_s));

        EngineConfig config = home.config();
        service.configure(config);
        config.timings.startIntervalMs = 100;
        config.timings.tickIntervalMs = 300;
        config.timings.pacingMs = 20;
        config.timings.now = [now] { return now; };
        TestWindow window(config);
        Watchdog watchdog(&window);
        int passesStarted = 0;
        int passesDone = 0;
        QObject::connect(&window.engine().history(), &History::lineAdded, &window, [&](const QString& line) {
            passesStarted += line == engine_texts::passStarts;
            passesDone += line == engine_texts::passDone;
        });
        window.show();
        QTRY_COMPARE(control<QLineEdit>(window, object_names::recordingsRootBox)->text(),
                     home.recordingsRoot());

        control<QPushButton>(window, object_names::startButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(passesDone >= 3, 20000);
        control<QPushButton>(window, object_names::stopButton)->click();
        QTRY_COMPARE(passesDone, passesStarted);

        QHash<QString, QByteArray> uploads;
        for (const StorageServer::Upload& upload : storage.uploads()) {
            QVERIFY2(!uploads.contains(upload.fileName), qPrintable(upload.fileName + u" sent twice"_s));
            uploads.insert(upload.fileName, upload.content);
        }
        QCOMPARE(uploads, expectedUploads);

        QStringList ledger = home.ledgerLines(day);
        QStringList expectedLedger;
        for (const QString& name : expectedUploads.keys())
            expectedLedger << name + u"=1"_s;
        ledger.sort();
        expectedLedger.sort();
        QCOMPARE(ledger, expectedLedger);

        // The list in name order, names shown without line breaks, every row sent.
        const UploadListModel& list = window.uploadList();
        QStringList shown;
        for (const UploadRow& row : list.rows()) {
            shown << row.fileName;
            QCOMPARE(row.sent, true);
        }
        QCOMPARE(shown, QStringList({clips[0].shownName, clips[1].shownName, clips[2].shownName,
                                     u"4444444444_1.mp4"_s, clips[3].shownName, clips[4].shownName,
                                     clips[5].shownName, clips[6].shownName}));

        // The entries that are no recordings are named once per pass; each escaped name once.
        const QString skipped = log_texts::notRecordingsSkipped + folder +
                                u" : 9999999999_1.mp4, 9999999999_2.mp4, 9999999999_3.mp4"_s;
        const QStringList messages = home.logMessages();
        QCOMPARE(messages.count(skipped), passesStarted);
        QCOMPARE(messages.filter(log_texts::escapedNameSent),
                 QStringList({log_texts::escapedNameSent + u"5555%0A6666_1.mp4"_s,
                              log_texts::escapedNameSent + u"7777%0D8888_1.mp4"_s,
                              log_texts::escapedNameSent + u"%B0%A1_1.mp4"_s}));
        QCOMPARE(messages.filter(upload_texts::damagedClip),
                 QStringList({upload_texts::damagedClip + folder + u"/5555%0A6666_1.mp4 : "_s +
                              upload_texts::truncatedBox}));
        QCOMPARE(messages.size(), passesStarted + 4);
    }
};

QTEST_MAIN(OddRecordingsTest)
#include "odd_recordings_test.moc"
