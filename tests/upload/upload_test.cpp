// Uploading against real storage servers on loopback: the request, the pass over the list, the
// day ledger and the pacing between files.
#include "built_programs.h"
#include "engine_fixture.h"
#include "storage_server.h"
#include "test_system.h"

#include "common/cancel_flag.h"
#include "platform/platform.h"
#include "recordings/recording_name.h"
#include "upload/multipart_body.h"
#include "upload/upload_file.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace upload;
using namespace engine;
using namespace Qt::StringLiterals;

namespace {

QByteArray everyByteValue(int repeat) {
    QByteArray bytes;
    for (int i = 0; i < 256 * repeat; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

qint64 processCpuMs() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

} // namespace

class UploadTest : public QObject {
    Q_OBJECT

private slots:
    void uploadAddress_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("plain") << "http://h:1" << QByteArray("http://h:1/dova_upload/");
        QTest::newRow("trailing slashes")
            << " https://h:1/up// " << QByteArray("https://h:1/up/dova_upload/");
        QTest::newRow("no scheme") << "127.0.0.1:8080/" << QByteArray("http://127.0.0.1:8080/dova_upload/");
    }
    void uploadAddress() {
        QFETCH(QString, base);
        QFETCH(QByteArray, url);
        QCOMPARE(uploadUrl(base), url);
    }

    // How a name on disk is sent and recorded. Names a ledger line can hold are recorded as shown;
    // the others under the escaped form they are sent with.
    void partAndLedgerNames_data() {
        QTest::addColumn<QByteArray>("storedName");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("plain") << QByteArray("1234567890_1.mp4") << QByteArray("1234567890_1.mp4")
                               << u"1234567890_1.mp4"_s;
        QTest::newRow("quote") << QByteArray("a\"b.mp4") << QByteArray("a%22b.mp4") << u"a\"b.mp4"_s;
        QTest::newRow("korean") << u"송장_1.mp4"_s.toUtf8() << u"송장_1.mp4"_s.toUtf8() << u"송장_1.mp4"_s;
        QTest::newRow("percent stays") << QByteArray("50%.mp4") << QByteArray("50%.mp4") << u"50%.mp4"_s;
        // Blanks and tabs at the ends are part of the name: " 12_1.mp4" is another clip than "12_1.mp4".
        QTest::newRow("leading blank")
            << QByteArray(" 12_1.mp4") << QByteArray(" 12_1.mp4") << u" 12_1.mp4"_s;
        QTest::newRow("trailing tab")
            << QByteArray("12_1.mp4\t") << QByteArray("12_1.mp4\t") << u"12_1.mp4\t"_s;
        // A name that reads as an escaped byte is recorded escaped itself, so it can never be taken
        // for the record of the name holding that byte.
        QTest::newRow("looks escaped")
            << QByteArray("%FF1.mp4") << QByteArray("%25FF1.mp4") << u"%25FF1.mp4"_s;
        QTest::newRow("the byte it looks like") << QByteArray("\xFF"
                                                              "1.mp4")
                                                << QByteArray("%FF1.mp4") << u"%FF1.mp4"_s;
        QTest::newRow("percent beside a broken byte")
            << QByteArray("\xB0%_1.mp4") << QByteArray("%B0%25_1.mp4") << u"%B0%25_1.mp4"_s;
        QTest::newRow("line breaks") << QByteArray("a\r\nContent-Type: x.mp4")
                                     << QByteArray("a%0D%0AContent-Type: x.mp4")
                                     << u"a%0D%0AContent-Type: x.mp4"_s;
        QTest::newRow("quote and line feed")
            << QByteArray("a\"\nb.mp4") << QByteArray("a%22%0Ab.mp4") << u"a%22%0Ab.mp4"_s;
        QTest::newRow("legacy code page")
            << QByteArray("\xB0\xA1_1.mp4") << QByteArray("%B0%A1_1.mp4") << u"%B0%A1_1.mp4"_s;
        QTest::newRow("legacy bytes beside korean")
            << QByteArray("\xB0\xA1") + u"송장"_s.toUtf8() << QByteArray("%B0%A1") + u"송장"_s.toUtf8()
            << u"%B0%A1송장"_s;
        QTest::newRow("cut, overlong and surrogate sequences")
            << QByteArray("\xE3\x80_\xC0\xAF_\xED\xA0\x80_\xF4\x90\x80\x80.mp4")
            << QByteArray("%E3%80_%C0%AF_%ED%A0%80_%F4%90%80%80.mp4")
            << u"%E3%80_%C0%AF_%ED%A0%80_%F4%90%80%80.mp4"_s;
    }
    void partAndLedgerNames() {
        QFETCH(QByteArray, storedName);
        QFETCH(QByteArray, sent);
        QFETCH(QString, recorded);
        QCOMPARE(partFileName(storedName), sent);
        QCOMPARE(ledgerName(storedName), recorded);
        QVERIFY(!shownName(storedName).contains(u'\n') && !shownName(storedName).contains(u'\r'));
    }

    void boundaryFromLocalTime() {
        const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 4, 32));
        QCOMPARE(multipartBoundary(at), QByteArray("--------030726090504032"));
        QCOMPARE(multipartBoundary(at).size(), 23);
    }

    // The whole request as it crosses the wire, against a server that reads raw bytes.
    void requestIsLaidOutByteForByte() {
        QTemporaryDir dir;
        const QByteArray content = everyByteValue(40);
        const QString path = dir.filePath("A_1.mp4");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        loopback::RawResponder server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        http::HttpClient client;
        const QDateTime at(QDate(2026, 12, 1), QTime(23, 59, 58, 7));
        QVERIFY(uploadFile(platform::nativePath(path), server.url(""), client, at));

        const QByteArray request = server.lastRequest();
        const qsizetype headEnd = request.indexOf("\r\n\r\n");
        const QByteArray head = request.left(headEnd + 2); // each header line with its CR LF
        const QByteArray body = request.mid(headEnd + 4);
        const QByteArray boundary = "--------120126235958007";
        QVERIFY(head.startsWith("POST /dova_upload/ HTTP/1.1\r\n"));
        QVERIFY(head.contains("\r\nContent-type: multipart/form-data; boundary=" + boundary + "\r\n"));
        QVERIFY(head.contains("\r\nAccept: application/json, text/plain; q=0.9, text/html;q=0.8,\r\n"));
        QVERIFY(head.contains("\r\nAccept-Charset: UTF-8, *;q=0.8\r\n"));
        const QByteArray expected =
            "--" + boundary + "\r\n" +
            "Content-Disposition: form-data; name=\"myfile\"; filename=\"A_1.mp4\"\r\n" +
            "Content-Type: video/mp4\r\n" + "Content-Transfer-Encoding: binary\r\n" + "\r\n" + content +
            "\r\n" + "--" + boundary + "--\r\n";
        QCOMPARE(body, expected);
        QVERIFY(head.contains("\r\nContent-Length: " + QByteArray::number(expected.size()) + "\r\n"));
    }

    void uploadResults_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure"); // empty: the upload got through
        QTest::newRow("200") << 200 << QString();
        QTest::newRow("201") << 201 << QStringLiteral("HTTP/1.1 201 Created");
        QTest::newRow("404") << 404 << QStringLiteral("HTTP/1.1 404 Not Found");
        QTest::newRow("503") << 503 << QStringLiteral("HTTP/1.1 503 Service Unavailable");
    }
    void uploadResults() {
        QFETCH(int, status);
        QFETCH(QString, failure);
        StorageServer storage;
        storage.statusFor = [status](int) { return status; };
        QTemporaryDir dir;
        const QString path =
            writeRecordingBytes(dir.path(), QDate::currentDate(), "ab_1.mp4", everyByteValue(3));
        http::HttpClient client;
        const auto uploaded =
            uploadFile(platform::nativePath(path), storage.baseUrl(), client, QDateTime::currentDateTime());
        QCOMPARE(uploaded.ok(), failure.isEmpty());
        QCOMPARE(uploaded.failure(), failure);
        QCOMPARE(storage.uploads().size(), 1);
        QCOMPARE(storage.uploads().first().content, everyByteValue(3));
        QCOMPARE(storage.uploads().first().fileName, QStringLiteral("ab_1.mp4"));
    }

    // A quote in the name goes out escaped, so the part header stays whole.
    void quoteInTheNameIsSentEscaped() {
        if (const char* why = test_system::whyNoByteNames())
            QSKIP(why);
        StorageServer storage;
        QTemporaryDir dir;
        const QString path =
            writeRecordingBytes(dir.path(), QDate::currentDate(), "a\"b_1.mp4", everyByteValue(3));
        http::HttpClient client;
        QVERIFY(
            uploadFile(platform::nativePath(path), storage.baseUrl(), client, QDateTime::currentDateTime()));
        QCOMPARE(storage.uploads().size(), 1);
        QCOMPARE(storage.uploads().first().content, everyByteValue(3));
        QCOMPARE(storage.uploads().first().fileName, QStringLiteral("a%22b_1.mp4"));
    }

    void filesThatCannotBeSent() {
        StorageServer storage;
        QTemporaryDir dir;
        http::HttpClient client;
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(uploadFile(platform::nativePath(dir.filePath("missing.mp4")), storage.baseUrl(), client, now)
                     .failure(),
                 QStringLiteral("파일 열기 실패"));
        const loopback::RefusedPort refusedPort;
        const QString settled = writeRecording(dir.path(), QDate::currentDate(), "x_1.mp4", "x");
        const auto refused = uploadFile(platform::nativePath(settled),
                                        QStringLiteral("127.0.0.1:%1").arg(refusedPort.port()), client, now);
        QVERIFY2(refused.failure().startsWith("REST request failed: "), qPrintable(refused.failure()));

        // A device is refused at once.
        QCOMPARE(uploadFile(platform::nativePath(test_system::deviceFile()), storage.baseUrl(), client, now)
                     .failure(),
                 QStringLiteral("파일 열기 실패"));
        QVERIFY(storage.uploads().isEmpty());

        // Still held open for writing by the recorder.
        const QString recordingPath = writeRecording(dir.path(), QDate::currentDate(), "rec_1.mp4", "abc");
        const QByteArray recording = platform::nativePath(recordingPath);
        QProcess recorder;
        recorder.start(builtProgram(CLIP_WRITER_FILE), {recordingPath});
        QVERIFY(recorder.waitForReadyRead(5000));
        // Not ready yet, which is no failure: nothing goes out.
        const auto held = uploadFile(recording, storage.baseUrl(), client, now);
        QVERIFY(held);
        QCOMPARE(held->outcome, SendOutcome::NotSettled);
        QVERIFY(storage.uploads().isEmpty());
        recorder.kill();
        recorder.waitForFinished();
        QVERIFY(uploadFile(recording, storage.baseUrl(), client, now));
        QCOMPARE(storage.uploads().size(), 1);

        // Written to while it was being sent: the server has a copy that is not the recording.
        QFile growing(writeRecording(dir.path(), QDate::currentDate(), "grow_1.mp4", everyByteValue(4096)));
        QCOMPARE(uploadFile(platform::nativePath(growing.fileName()), storage.baseUrl(), client, now,
                            [&](qint64, qint64) {
                                if (growing.open(QIODevice::Append)) {
                                    growing.write("more");
                                    growing.close();
                                }
                            })
                     .failure(),
                 QStringLiteral("전송 중 파일 변경"));
    }

    // Opening a pipe would wait for a writer; it is refused at once.
    void pipeIsRefusedAtOnce() {
        if (const char* why = test_system::whyNoPipesInFolders())
            QSKIP(why);
        StorageServer storage;
        QTemporaryDir dir;
        http::HttpClient client;
        const QString pipe = dir.filePath("pipe_1.mp4");
        QVERIFY(test_system::makeNamedPipe(pipe));
        QCOMPARE(
            uploadFile(platform::nativePath(pipe), storage.baseUrl(), client, QDateTime::currentDateTime())
                .failure(),
            QStringLiteral("파일 열기 실패"));
        QVERIFY(storage.uploads().isEmpty());
    }

    // Only the answer to the request that carried the file counts. A 307 or 308 sends it again; a
    // 301, 302 or 303 would go on as a GET without it to a page that answers 200 (a sign-in page),
    // so the upload fails there, naming where it was sent, and the page is never asked.
    void redirectsCountOnlyWithTheFile_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sent");
        for (const int status : {301, 302, 303})
            QTest::addRow("%d drops the file", status) << status << false;
        for (const int status : {307, 308})
            QTest::addRow("%d sends it again", status) << status << true;
    }
    void redirectsCountOnlyWithTheFile() {
        QFETCH(int, status);
        QFETCH(bool, sent);
        StorageServer storage;
        std::atomic<int> signInAsked{0};
        LoopbackServer redirector([&](httplib::Server& server) {
            server.Post("/dova_upload/", [&, status](const httplib::Request&, httplib::Response& response) {
                const std::string target =
                    status >= 307 ? storage.baseUrl().toStdString() + "/dova_upload/" : "/login?expired=1";
                response.set_redirect(target, status);
            });
            server.Get("/login", [&](const httplib::Request&, httplib::Response& response) {
                ++signInAsked;
                response.set_content("sign in", "text/html");
            });
        });
        QTemporaryDir dir;
        const QString path =
            writeRecordingBytes(dir.path(), QDate::currentDate(), "r_1.mp4", everyByteValue(64));
        http::HttpClient client;
        const auto result = uploadFile(platform::nativePath(path), QString::fromUtf8(redirector.url("")),
                                       client, QDateTime::currentDateTime());
        QCOMPARE(result.ok(), sent);
        QCOMPARE(storage.uploads().size(), sent ? 1 : 0);
        QCOMPARE(signInAsked.load(), 0);
        if (sent) {
            QCOMPARE(storage.uploads().first().content, everyByteValue(64));
            QCOMPARE(result->sha256,
                     QCryptographicHash::hash(everyByteValue(64), QCryptographicHash::Sha256).toHex());
        } else {
            QVERIFY2(result.failure().startsWith(u"파일 없이 다른 주소로 넘겨짐 (HTTP/1.1 %1 "_s.arg(status)),
                     qPrintable(result.failure()));
            QVERIFY2(result.failure().endsWith(QString::fromUtf8(redirector.url("/login?expired=1)"))),
                     qPrintable(result.failure()));
        }
    }

    // A server may tell the SHA-256 of the file it stored; one that differs from the bytes sent is a
    // failed upload, one that says nothing is taken at its 200.
    void storedDigestMustBeTheOneSent_data() {
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("sent");
        QTest::newRow("the bytes sent") << "same" << true;
        QTest::newRow("the same in capitals") << "SAME" << true;
        QTest::newRow("other bytes") << "other" << false;
        QTest::newRow("nothing") << "" << true;
    }
    void storedDigestMustBeTheOneSent() {
        QFETCH(QString, told);
        QFETCH(bool, sent);
        const QByteArray content = everyByteValue(32);
        const QByteArray same = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        const QByteArray digest = told == "same"   ? same
                                  : told == "SAME" ? same.toUpper()
                                  : told == "other"
                                      ? QCryptographicHash::hash("x", QCryptographicHash::Sha256).toHex()
                                      : QByteArray();
        LoopbackServer server([&](httplib::Server& routes) {
            routes.Post("/dova_upload/", [&](const httplib::Request&, httplib::Response& response) {
                if (!digest.isEmpty())
                    response.set_header("X-Stored-SHA256", digest.toStdString());
                response.set_content("stored", "text/plain");
            });
        });
        QTemporaryDir dir;
        const QString path = writeRecordingBytes(dir.path(), QDate::currentDate(), "d_1.mp4", content);
        http::HttpClient client;
        const auto result = uploadFile(platform::nativePath(path), QString::fromUtf8(server.url("")), client,
                                       QDateTime::currentDateTime());
        QCOMPARE(result.ok(), sent);
        if (sent)
            QCOMPARE(result->serverSha256, digest.toLower());
        else
            QVERIFY2(result.failure().startsWith(u"서버에 저장된 내용이 다름 (보냄 "_s +
                                                 QString::fromLatin1(same)),
                     qPrintable(result.failure()));
    }

    // max_kbps in the settings holds each upload to that many KiB per second: 1 MiB at 256 KiB/s
    // takes about four seconds. libcurl keeps the average over windows of three seconds and lets
    // each window begin with up to a second's worth sent at once, so the clip may be through up to
    // two seconds early (seen under Wine, whose sockets take a larger first piece than Linux's);
    // without the cap it takes a few milliseconds.
    void bandwidthCapHoldsEachUpload() {
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        const int capKiB = 256;
        ready.home.writeSettings("[CCTV]\nsave_dir=" + ready.home.recordingsRoot().toUtf8() +
                                 "\nmax_kbps=" + QByteArray::number(capKiB) + "\n");
        ready.engine->loadSettings();
        QCOMPARE(ready.engine->workSettings().maxKbps, qint64(capKiB));
        const QByteArray content = everyByteValue(4 * 1024);
        ready.addRecording("A_1.mp4", content);
        ready.engine->loadDay();

        QElapsedTimer elapsed;
        elapsed.start();
        ready.engine->uploadList();
        const qint64 sendingMs = elapsed.elapsed() - ready.engine->timings().pacingMs;
        QCOMPARE(storage.uploads().size(), 1);
        QVERIFY(storage.uploads().first().content == mp4Clip(content));
        const qint64 impliedMs = content.size() * 1000 / (capKiB * 1024);
        QVERIFY2(sendingMs >= impliedMs - 2000, qPrintable(QString::number(sendingMs)));
        QVERIFY2(sendingMs <= impliedMs * 3 / 2 + 1000, qPrintable(QString::number(sendingMs)));
    }

    // Rows flagged "Y", "N", "Y", "Y": one request; success shows in the row, the ledger and the
    // history; the ledger line is set even where an older line for the file said otherwise.
    void passSendsOnlyRowsFlaggedN() {
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        for (const char* name : {"A_1.mp4", "B_2.mp4", "C_3.mp4", "D_4.mp4"})
            ready.addRecording(name, name);
        // Listed with A, C and D sent; then the ledger holds other lines.
        ready.home.writeFile(ready.ledgerName(), "A_1.mp4=1\r\nC_3.mp4=1\r\nD_4.mp4=1\r\n");
        ready.engine->loadDay();
        ready.home.writeFile(ready.ledgerName(), "other line\r\nb_2.MP4=0\r\n");
        QSignalSpy outcomes(ready.engine.get(), &Engine::clipOutcome);
        QStringList history;
        connect(&ready.engine->history(), &History::lineAdded, [&](const QString& line) { history << line; });

        ready.engine->uploadList();

        QCOMPARE(storage.uploads().size(), 1);
        QCOMPARE(storage.uploads().first().fileName, QStringLiteral("B_2.mp4"));
        QCOMPARE(rowsWithOutcome(outcomes, upload::ClipOutcome::Kind::Sent), QList<int>{1});
        QCOMPARE(ready.engine->clips().at(1).sent, true);
        QCOMPARE(ready.engine->clips().at(2).sent, true);
        QCOMPARE(ready.ledgerLines(), QStringList({"other line", "B_2.mp4=1"}));
        QCOMPARE(history.size(), 1);
        QVERIFY2(
            QRegularExpression("^\\d\\d:\\d\\d:\\d\\d B_2\\.mp4업로드$").match(history.first()).hasMatch(),
            qPrintable(history.first()));
    }

    // A clip cut short by a recorder crash is sent all the same; its outcome and one log line flag it.
    void truncatedClipIsSentAndFlagged() {
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        const QString cut =
            writeRecordingBytes(ready.home.recordingsRoot(), ready.today(), "1234567890_1.mp4",
                                mp4Clip(QByteArray(4096, 'v')).left(2000));
        ready.addRecording("1234567890_2.mp4", "whole");

        QSignalSpy outcomes(ready.engine.get(), &Engine::clipOutcome);
        ready.engine->loadDay();
        ready.engine->uploadList();

        QStringList sent = storage.fileNames();
        sent.sort();
        QCOMPARE(sent, QStringList({"1234567890_1.mp4", "1234567890_2.mp4"}));
        QMap<QString, QString> damage;
        for (const QList<QVariant>& signal : outcomes) {
            const auto outcome = signal.at(0).value<upload::ClipOutcome>();
            QCOMPARE(outcome.kind, upload::ClipOutcome::Kind::Sent);
            damage.insert(ready.engine->clips().at(outcome.row).shownName, outcome.reason);
        }
        QCOMPARE(damage,
                 (QMap<QString, QString>{{"1234567890_1.mp4", "잘린 상자"}, {"1234567890_2.mp4", ""}}));
        QCOMPARE(ready.home.logMessages(), QStringList({"영상 손상 의심 : " + cut + " : 잘린 상자"}));
    }

    // Failures leave the row "N" and the ledger without the file; the next pass sends it again.
    void failedUploadIsTriedAgainInTheNextPass() {
        StorageServer storage;
        storage.statusFor = [](int number) { return number == 1 ? 503 : 200; };
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        ready.addRecording("A_1.mp4", "a");
        ready.engine->loadDay();
        ready.engine->uploadList();
        QCOMPARE(ready.engine->clips().at(0).sent, false);
        QCOMPARE(ready.ledgerLines(), QStringList());
        QVERIFY(QFileInfo::exists(ready.home.filePath(ready.ledgerName())));

        ready.engine->uploadList();
        QCOMPARE(storage.uploads().size(), 2);
        QCOMPARE(ready.ledgerLines(), QStringList({"A_1.mp4=1"}));

        // Loaded again, the ledger keeps it from being sent a third time.
        ready.engine->loadDay();
        QCOMPARE(ready.engine->clips().at(0).sent, true);
        ready.engine->uploadList();
        QCOMPARE(storage.uploads().size(), 2);
    }

    // Each success is on disk before the next file goes out, and uploads are a pacing interval
    // apart, while rows already sent cost no wait.
    void ledgerIsSavedAfterEachUploadAndUploadsArePaced() {
        StorageServer storage;
        const int pacingMs = 400;
        ReadyEngine ready(storage.baseUrl(),
                          [&](EngineConfig& config) { config.timings.pacingMs = pacingMs; });
        QVERIFY(ready.isReady());
        QString sentLines;
        for (int i = 0; i < 8; ++i) {
            const QString name = QStringLiteral("S_%1.mp4").arg(i);
            ready.addRecording(name, name.toUtf8());
            sentLines += name + QStringLiteral("=1\r\n");
        }
        ready.addRecording("N_1.mp4", "1");
        ready.addRecording("N_2.mp4", "2");
        // Listed with the S clips sent; then the ledger goes.
        ready.home.writeFile(ready.ledgerName(), sentLines.toUtf8());
        ready.engine->loadDay();
        QFile::remove(ready.home.filePath(ready.ledgerName()));
        QStringList ledgerDuringSecond;
        storage.onUpload = [&](int number, const QString&) {
            if (number == 2)
                ledgerDuringSecond = ready.ledgerLines();
        };

        QElapsedTimer pass;
        pass.start();
        ready.engine->uploadList();
        const qint64 elapsed = pass.elapsed();

        QCOMPARE(ledgerDuringSecond, QStringList({"N_1.mp4=1"}));
        const QList<StorageServer::Upload> uploads = storage.uploads();
        QCOMPARE(uploads.size(), 2);
        QVERIFY(uploads[1].receivedAtMs - uploads[0].receivedAtMs >= pacingMs);
        // Waiting before all ten rows would take ten intervals.
        QVERIFY2(elapsed < 10 * pacingMs, qPrintable(QString::number(elapsed)));
    }

    void unreadableLedgerIsNeverOverwritten() {
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        ready.addRecording("A_1.mp4", "a");
        ready.engine->loadDay();
        // A folder where the ledger should be cannot be read as one.
        QVERIFY(QDir().mkpath(ready.home.filePath(ready.ledgerName())));
        QStringList history;
        connect(&ready.engine->history(), &History::lineAdded, [&](const QString& line) { history << line; });
        ready.engine->uploadList();
        QCOMPARE(storage.uploads().size(), 0);
        QVERIFY(QFileInfo(ready.home.filePath(ready.ledgerName())).isDir());
        QVERIFY(ready.home.logMessages().value(0).startsWith(QStringLiteral("목록 갱신 실패 : ")));
        QVERIFY(!history.isEmpty());
    }

    void ledgerThatCannotBeWrittenStopsThePass() {
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        ready.addRecording("A_1.mp4", "a");
        ready.addRecording("B_2.mp4", "b");
        ready.home.writeFile(ready.ledgerName(), "kept=1\r\n");
        ready.engine->loadDay();
        // While the first file is on its way, the ledger's place is taken by a folder.
        storage.onUpload = [&](int, const QString&) {
            QFile::remove(ready.home.filePath(ready.ledgerName()));
            QDir().mkpath(ready.home.filePath(ready.ledgerName()));
        };
        QStringList history;
        connect(&ready.engine->history(), &History::lineAdded, [&](const QString& line) { history << line; });
        ready.engine->uploadList();
        QCOMPARE(storage.uploads().size(), 1);
        QVERIFY(history.join('\n').contains(QStringLiteral("업로드 기록 저장 실패 : ")));
        QVERIFY(ready.home.logMessages().value(0).startsWith(QStringLiteral("목록 갱신 실패 : ")));
    }

    // Closing mid-transfer drops that clip (it stays unsent) and keeps every ledger line already
    // written. The close comes from another thread, as the window's does.
    void closeEndsTheTransferInFlight() {
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        ready.addRecording("A_1.mp4", "a");
        ready.addRecording("B_2.mp4", everyByteValue(40000));
        ready.engine->loadDay();
        // The server holds the second file's answer back and has the engine closed meanwhile.
        std::atomic<bool> release{false};
        storage.onUpload = [&](int, const QString& fileName) {
            if (fileName != "B_2.mp4")
                return;
            ready.engine->post({Command::Kind::Close});
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        ready.engine->uploadList();
        release = true;
        QCOMPARE(ready.engine->clips().at(0).sent, true);
        QCOMPARE(ready.engine->clips().at(1).sent, false);
        QCOMPARE(ready.ledgerLines(), QStringList({"A_1.mp4=1"}));
    }

    // Commands posted during a pass are carried out after it, in the order posted.
    void commandsPostedDuringAPassWaitForItsEnd() {
        StorageServer storage;
        ReadyEngine ready(storage.baseUrl(), [](EngineConfig& config) { config.timings.pacingMs = 300; });
        QVERIFY(ready.isReady());
        ready.addRecording("A_1.mp4", "a");
        ready.addRecording("B_2.mp4", "b");
        ready.engine->loadDay();
        QSignalSpy listed(ready.engine.get(), &Engine::clipsListed);
        int passesEnded = 0;
        QObject::connect(
            ready.engine.get(), &Engine::stateChanged, ready.engine.get(),
            [&, last = EngineState::Pass::None](const EngineState& state) mutable {
                if (last != EngineState::Pass::None && state.pass == EngineState::Pass::None)
                    ++passesEnded;
                last = state.pass;
            },
            Qt::QueuedConnection);
        // Both commands come once the server has the first clip, while the pass is under way.
        storage.onUpload = [&](int number, const QString&) {
            if (number != 1)
                return;
            ready.engine->post({Command::Kind::LoadDay});
            ready.engine->post({Command::Kind::UploadList});
        };
        ready.engine->uploadList();
        QCOMPARE(listed.count(), 0);
        QCOMPARE(storage.uploads().size(), 2);
        QTRY_COMPARE(passesEnded, 2);
        QCOMPARE(listed.count(), 1);
        QCOMPARE(storage.uploads().size(), 2);
        QCOMPARE(ready.ledgerLines().size(), 2);
    }

    // The wait between two uploads sleeps without spinning, and a close ends it at once.
    void pacingWaitSleepsAndCloseEndsIt() {
        const int waitMs = 1000;
        common::CancelFlag closing;
        QElapsedTimer wall;
        wall.start();
        const qint64 cpuBefore = processCpuMs();
        QVERIFY(!closing.waitFor(waitMs));
        const qint64 cpuUsed = processCpuMs() - cpuBefore;
        QVERIFY(wall.elapsed() >= waitMs);
        // A spinning wait would use about as much processor time as it waits.
        QVERIFY2(cpuUsed * 10 < waitMs, qPrintable(QString::number(cpuUsed)));

        const std::jthread closer([&closing] { closing.raise(); });
        QVERIFY(closing.waitFor(600000));
        QVERIFY(closing.waitFor(600000)); // raised once, it stays raised
    }
};

QTEST_GUILESS_MAIN(UploadTest)
#include "upload_test.moc"
