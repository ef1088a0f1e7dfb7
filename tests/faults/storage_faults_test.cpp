// Storage servers that misbehave on loopback: connections reset or stalled, error answers, redirect
// loops, huge or malformed answers. A pass against them records nothing, and the same engine
// sends the file once the server at that address behaves again.
#include "engine_fixture.h"
#include "history_lines.h"
#include "scripted_storage.h"
#include "storage_server.h"

#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;

using Script = ScriptedStorage::Script;
using Connection = ScriptedStorage::Connection;
Q_DECLARE_METATYPE(Script)

namespace {

constexpr qint64 KiB = 1024;

// Reads the whole request, then sends answer as given and closes.
Script answerWith(const QByteArray& answer) {
    return [answer](Connection& connection) {
        if (connection.readRequest())
            connection.send(answer);
    };
}

// Reads the head and bodyBytes of the body (all of it when negative), then resets.
Script resetAfter(qint64 bodyBytes) {
    return [bodyBytes](Connection& connection) {
        if (connection.readHead())
            connection.readBody(bodyBytes);
        connection.reset();
    };
}

// Reads the head and bodyBytes of the body (all of it when negative), then neither reads nor
// answers again.
Script stallAfter(qint64 bodyBytes) {
    return [bodyBytes](Connection& connection) {
        if (connection.readHead())
            connection.readBody(bodyBytes);
        connection.stall();
    };
}

// Passes every request on to a storage server that behaves.
Script relayTo(const StorageServer& good) {
    const int port = QUrl(good.baseUrl()).port();
    return [port](Connection& connection) {
        if (connection.readRequest())
            connection.relayTo(port);
    };
}

QByteArray recordingBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace

class StorageFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void faultyStorageRecordsNothing_data() {
        QTest::addColumn<Script>("script");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<int>("stepTimeoutSeconds");
        // The requests the client makes before it gives up; each answer closes its connection, so
        // every request comes on a connection of its own.
        QTest::addColumn<int>("connections");

        QTest::newRow("reset mid-body") << resetAfter(16 * KiB) << 1024 * KiB << 5 << 1;
        QTest::newRow("reset before answering") << resetAfter(-1) << 64 * KiB << 5 << 1;
        QTest::newRow("stops reading mid-body") << stallAfter(0) << 8192 * KiB << 1 << 1;
        QTest::newRow("never answers") << stallAfter(-1) << 64 * KiB << 1 << 1;
        QTest::newRow("500") << answerWith("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")
                             << 64 * KiB << 5 << 1;
        QTest::newRow("503 with a body")
            << answerWith(
                   "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 120\r\nContent-Type: text/plain\r\n"
                   "Content-Length: 4\r\n\r\nbusy")
            << 64 * KiB << 5 << 1;
        // A redirect that would drop the file is not followed: the upload fails on its answer.
        QTest::newRow("301 to itself")
            << answerWith("HTTP/1.1 301 Moved Permanently\r\nLocation: /dova_upload/\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n")
            << 64 * KiB << 5 << 1;
        QTest::newRow("307 to itself")
            << answerWith(
                   "HTTP/1.1 307 Temporary Redirect\r\nLocation: /dova_upload/\r\nContent-Length: 0\r\n"
                   "Connection: close\r\n\r\n")
            << 64 * KiB << 5 << 6;
        QTest::newRow("200 with a huge header")
            << answerWith("HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(200 * KiB, 'a') +
                          "\r\nContent-Length: 0\r\n\r\n")
            << 64 * KiB << 5 << 1;
        QTest::newRow("malformed status line")
            << answerWith("HTTP/1.1 OK 200\r\nContent-Length: 0\r\n\r\n") << 64 * KiB << 5 << 1;
        QTest::newRow("not an HTTP answer") << answerWith("SSH-2.0-OpenSSH_9.2\r\n") << 64 * KiB << 5 << 1;
        QTest::newRow("status line cut short") << answerWith("HTTP/1.1 20") << 64 * KiB << 5 << 1;
        QTest::newRow("header without a colon")
            << answerWith("HTTP/1.1 200 OK\r\nThis is not a header\r\nContent-Length: 0\r\n\r\n") << 64 * KiB
            << 5 << 1;
        QTest::newRow("header with a NUL byte")
            << answerWith(QByteArrayLiteral("HTTP/1.1 200 OK\r\nX-Note: a\0b\r\nContent-Length: 0\r\n\r\n"))
            << 64 * KiB << 5 << 1;
        QTest::newRow("content length not a number")
            << answerWith("HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n") << 64 * KiB << 5 << 1;
        QTest::newRow("headers cut short")
            << answerWith("HTTP/1.1 200 OK\r\nX-Note: a\r\n") << 64 * KiB << 5 << 1;
        QTest::newRow("answer cut short")
            << answerWith("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << 64 * KiB << 5 << 1;
        QTest::newRow("broken chunked answer")
            << answerWith("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << 64 * KiB << 5
            << 1;
    }

    // One file already sent and in the ledger, one waiting. The pass against the faulty server
    // leaves the waiting one "N" and the ledger as it was; once the server behaves, the same
    // engine sends it.
    void faultyStorageRecordsNothing() {
        QFETCH(Script, script);
        QFETCH(qint64, fileSize);
        QFETCH(int, stepTimeoutSeconds);
        QFETCH(int, connections);

        ScriptedStorage storage(script);
        StorageServer good;
        ReadyEngine ready(storage.baseUrl(), [&](EngineConfig& config) {
            config.timings.httpStepTimeoutSeconds = stepTimeoutSeconds;
        });
        QVERIFY(ready.isReady());
        const QByteArray content = recordingBytes(fileSize);
        ready.addRecording("Sent_1.mp4", "sent earlier");
        ready.addRecording("New_2.mp4", content);
        ready.home.writeFile(ready.ledgerName(), "Sent_1.mp4=1\r\n");
        Engine& engine = *ready.engine;
        HistoryLines history(engine);

        engine.loadDay();
        engine.uploadList();
        QCOMPARE(storage.connections(), connections);
        QCOMPARE(flagOf(engine.clips(), "Sent_1.mp4"), QStringLiteral("Y"));
        QCOMPARE(flagOf(engine.clips(), "New_2.mp4"), QStringLiteral("N"));
        QCOMPARE(ready.ledgerLines(), QStringList({"Sent_1.mp4=1"}));
        QCOMPARE(HistoryLines::uploads(history.take()), QStringList());
        QCOMPARE(engine.state().phase(), EngineState::Phase::Idle);

        storage.setScript(relayTo(good));
        engine.uploadList();
        QCOMPARE(good.fileNames(), QStringList({"New_2.mp4"}));
        QCOMPARE(good.uploads().first().content, mp4Clip(content));
        QCOMPARE(flagOf(engine.clips(), "New_2.mp4"), QStringLiteral("Y"));
        QCOMPARE(ready.ledgerLines(), QStringList({"Sent_1.mp4=1", "New_2.mp4=1"}));
        QCOMPARE(HistoryLines::uploads(history.take()), QStringList({"New_2.mp4"}));
    }

    // Faults between good answers in one pass: each file's outcome is its own, and the ledger
    // holds exactly the files the server has.
    void faultsBetweenGoodUploads() {
        StorageServer good;
        const QList<Script> answers = {resetAfter(KiB), relayTo(good), stallAfter(-1), relayTo(good),
                                       answerWith("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")};
        std::atomic<int> number{0};
        ScriptedStorage storage(
            [&](Connection& connection) { answers.at(number++ % answers.size())(connection); });
        ReadyEngine ready(storage.baseUrl(),
                          [](EngineConfig& config) { config.timings.httpStepTimeoutSeconds = 1; });
        QVERIFY(ready.isReady());
        QMap<QString, QByteArray> contents;
        for (int i = 1; i <= 5; ++i) {
            const QString name = QStringLiteral("F_%1.mp4").arg(i);
            contents.insert(name, recordingBytes(32 * KiB + i));
            ready.addRecording(name, contents.value(name));
        }
        Engine& engine = *ready.engine;
        HistoryLines history(engine);
        engine.loadDay();
        engine.uploadList();

        QCOMPARE(storage.connections(), 5);
        QStringList sent;
        for (const StorageServer::Upload& upload : good.uploads()) {
            QCOMPARE(upload.content, mp4Clip(contents.value(upload.fileName)));
            sent.append(upload.fileName);
        }
        QCOMPARE(sent.size(), 2);
        QCOMPARE(HistoryLines::uploads(history.take()), sent);
        QStringList recorded;
        for (const QString& name : sent)
            recorded.append(name + "=1");
        QCOMPARE(ready.ledgerLines(), recorded);
        for (const QString& name : contents.keys())
            QCOMPARE(flagOf(engine.clips(), name), QString(sent.contains(name) ? "Y" : "N"));

        storage.setScript(relayTo(good));
        engine.uploadList();
        QCOMPARE(good.fileNames().size(), 5);
        for (const QString& name : contents.keys())
            QCOMPARE(good.fileNames().count(name), 1);
        QCOMPARE(ready.ledgerLines().size(), 5);
    }
};

QTEST_GUILESS_MAIN(StorageFaultsTest)
#include "storage_faults_test.moc"
