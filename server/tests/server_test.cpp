// Drives the built cctv-upload-server over real loopback sockets: the address service over HTTPS
// with its self-made certificate, uploads stored on disk, bad uploads refused without leftovers.

#include "http_exchange.h"
#include "server_process.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace {

// Passed as --max-size to the shared server. The over-limit rows send content one byte past it, so
// the body exceeds it whatever the part headers add.
constexpr qint64 kMaxBody = 4 * 1024 * 1024;
const QByteArray kKey = "5B1F0C72-9D3E-4A68-8E21-47C0AF6D13B9";
// Same form as the workstation's boundary: eight hyphens and a time stamp.
const QByteArray kBoundary = "--------050124101530123";

// The field name must be "myfile". The file name is put between quotes unchanged, so rows that
// test escapes pass encoded forms such as %22 themselves.
QByteArray fileDisposition(const QByteArray& fileName) {
    return "form-data; name=\"myfile\"; filename=\"" + fileName + "\"";
}

// Ends with the blank line that closes the part headers, so the file bytes follow directly.
QByteArray partOpening(const QByteArray& disposition) {
    return "--" + kBoundary + "\r\nContent-Disposition: " + disposition +
           "\r\nContent-Type: video/mp4\r\nContent-Transfer-Encoding: binary\r\n\r\n";
}

// The CRLF before the delimiter belongs to the delimiter and not to the content, and the trailing
// "--" marks the last delimiter.
QByteArray closing() {
    return "\r\n--" + kBoundary + "--\r\n";
}

QByteArray uploadBody(const QByteArray& disposition, const QByteArray& content) {
    return partOpening(disposition) + content + closing();
}

// Every request asks the server to close the connection, which is how exchange knows the answer
// has ended.
QByteArray postHead(const QByteArray& path, const QByteArray& headers) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n";
}

// Content-Length is taken from the body actually sent. Rows that test refused media types override
// contentType.
QByteArray uploadRequest(const QByteArray& body,
                         const QByteArray& contentType = "multipart/form-data; boundary=" + kBoundary) {
    return postHead("/dova_upload/", "Content-Type: " + contentType +
                                         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n") +
           body;
}

QByteArray chunkedUploadRequest(const QByteArray& body) {
    QByteArray request =
        postHead("/dova_upload/", "Content-Type: multipart/form-data; boundary=" + kBoundary +
                                      "\r\nTransfer-Encoding: chunked\r\n");
    // Chunk sizes are written in hex. For example, a 70000-byte body becomes a chunk of size 10000
    // (65536 bytes) and one of size 1170 (4464 bytes), followed by the zero-size chunk with no
    // trailers.
    for (qsizetype at = 0; at < body.size(); at += 65536) {
        const QByteArray chunk = body.mid(at, 65536);
        request += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return request + "0\r\n\r\n";
}

// Every byte value, then near-misses of the delimiter (which a clip never holds whole), then
// pseudo-random bytes.
QByteArray clipBytes(qsizetype size, quint32 seed) {
    QByteArray bytes;
    bytes.reserve(size);
    for (int value = 0; value < 256; ++value)
        bytes += char(value);
    // The boundary minus its last character, a bare "--" line, and a hyphen plus the boundary (one
    // hyphen short of a delimiter). A parser that stops at a partial match would cut the file at
    // one of these.
    bytes += "\r\n--" + kBoundary.chopped(1) + "\r\n--\r\n\r\n-" + kBoundary + "\r\n";
    // Xorshift never leaves a zero state, so the low bit is forced on. This keeps every seed,
    // including 0, producing varied bytes.
    quint32 state = seed | 1;
    while (bytes.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes += char(state & 0xFF);
    }
    // Cuts off any excess from the last step, and also shortens the fixed prefix when size is
    // smaller than it.
    bytes.truncate(size);
    return bytes;
}

QStringList filesUnder(const QString& dir) {
    QStringList files;
    // Hidden and system entries are included, so a leftover temporary from an unfinished upload
    // would also fail the comparisons.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as empty, which is why callers check emptiness or compare
    // with expected bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString today() {
    // The local date in the same yyyyMMdd form the storage service uses for day folders.
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

// One server, started in initTestCase, is shared by the slots. cleanup empties its storage after
// each run, including each data row, so every upload test starts from an empty storage. Tests that
// need other options start their own ServerProcess.
class ServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void addressServiceChecksKey_data();
    void addressServiceChecksKey();
    void addressServiceAnswersJson_data();
    void addressServiceAnswersJson();
    void certificateIsKeptAndReused();
    void takenPortIsRefused_data();
    void takenPortIsRefused();

    void storesUpload_data();
    void storesUpload();
    void resentFileKeepsAnEarlierCopy_data();
    void resentFileKeepsAnEarlierCopy();
    void refusesBadUpload_data();
    void refusesBadUpload();
    void truncatedBodyLeavesNothing_data();
    void truncatedBodyLeavesNothing();
    void writeFailureLeavesNoPartialFile();

    void stopsCleanlyOnSignal_data();
    void stopsCleanlyOnSignal();

private:
    // The peer trusts only the certificate the server reported, so the handshake succeeds only if
    // that certificate is valid for the given host.
    HttpPeer addressPeer(const QString& host = QStringLiteral("127.0.0.1")) const;
    HttpPeer storagePeer() const { return {QStringLiteral("127.0.0.1"), m_server.storagePort(), false, {}}; }
    QString storedPath(const QString& day, const QString& name) const {
        return m_storage + "/" + day + "/" + name;
    }

    // Holds the shared storage, the kept certificate and the folders of the extra servers.
    QTemporaryDir m_dir;
    QString m_storage;
    // Declared after m_dir, so it is destroyed first: the server is killed before the temporary
    // folder is removed.
    ServerProcess m_server;
};

void ServerTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_storage = m_dir.filePath(QStringLiteral("storage"));
    QVERIFY(
        m_server.start(m_storage, {"--max-size", QString::number(kMaxBody), "--storage-https-port", "0"}));
    QVERIFY(m_server.storageHttpsPort() != 0);
}

// Removes what is inside the storage folder but keeps the folder itself.
void ServerTest::cleanup() {
    QDir storage(m_storage);
    for (const QString& entry : storage.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFileInfo info(storage.filePath(entry));
        if (info.isDir())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

HttpPeer ServerTest::addressPeer(const QString& host) const {
    return {host, m_server.addressPort(), true, QSslCertificate::fromPath(m_server.certificatePath())};
}

void ServerTest::addressServiceChecksKey_data() {
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");
    const QByteArray form = "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n";
    QTest::newRow("no key") << form << 401;
    QTest::newRow("wrong key") << form + "auth_key: 00000000-0000-0000-0000-000000000000\r\n" << 401;
    // A lower-case copy of the right key is refused, so the key is compared exactly.
    QTest::newRow("key in other letter case") << form + "auth_key: " + kKey.toLower() + "\r\n" << 401;
    QTest::newRow("right key") << form + "auth_key: " + kKey + "\r\n" << 200;
    // Without a length a request has no body; waiting for one would stall the client.
    QTest::newRow("right key, no body length") << "auth_key: " + kKey + "\r\n" << 200;
}

void ServerTest::addressServiceChecksKey() {
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    // Each row sends only headers, with no body bytes after the head.
    const HttpAnswer answer = exchange(addressPeer(), postHead("/cctvs/base", headers));
    QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
    QCOMPARE(answer.status, status);
}

void ServerTest::addressServiceAnswersJson_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("by address") << QStringLiteral("127.0.0.1");
    // By name, the certificate must also verify for localhost and not only for the loopback
    // address.
    QTest::newRow("by name") << QStringLiteral("localhost");
}

void ServerTest::addressServiceAnswersJson() {
    QFETCH(QString, host);
    // The workstation's request: an empty form body, the key, JSON accepted.
    const HttpAnswer answer =
        exchange(addressPeer(host),
                 postHead("/cctvs/base",
                          "auth_key: " + kKey +
                              "\r\nAccept: application/json, text/plain; q=0.9, text/html;q=0.8,\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n"));
    QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(answer.body, &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    // The base URL must point at the plain HTTP storage port of the same server.
    QCOMPARE(object.value("CCTV_BaseURL_New").toString(),
             QStringLiteral("http://127.0.0.1:%1").arg(m_server.storagePort()));
    QVERIFY(!object.value("CCTV_List_Upload_New").toString().isEmpty());
}

void ServerTest::certificateIsKeptAndReused() {
    // The certificate sits next to the storage folder, in m_dir. The second server's storage is
    // also under m_dir, so without --cert-dir it finds the same file.
    const QString kept = m_dir.filePath(QStringLiteral("cctv-upload-server.crt"));
    QCOMPARE(m_server.certificatePath(), kept);
    const QByteArray before = readFile(kept);
    QVERIFY(!before.isEmpty());

    ServerProcess second;
    QVERIFY(second.start(m_dir.filePath(QStringLiteral("other-storage"))));
    QCOMPARE(second.certificatePath(), kept);
    // No "made a certificate" line and unchanged bytes show that the file was reused and not
    // rewritten.
    QVERIFY(!second.output().contains("made a certificate"));
    QCOMPARE(readFile(kept), before);
    const HttpAnswer answer =
        exchange({QStringLiteral("127.0.0.1"), second.addressPort(), true, QSslCertificate::fromPath(kept)},
                 postHead("/cctvs/base", "auth_key: " + kKey + "\r\nContent-Length: 0\r\n"));
    QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
    QCOMPARE(answer.status, 200);
}

void ServerTest::takenPortIsRefused_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("address port") << QStringLiteral("--address-port");
    QTest::newRow("storage port") << QStringLiteral("--storage-port");
}

// A server left running from before must make a new one fail, not share its port with it.
void ServerTest::takenPortIsRefused() {
    QFETCH(QString, option);
    // The port of the shared server, which is still listening, is passed to a new server.
    const quint16 taken = option == "--address-port" ? m_server.addressPort() : m_server.storagePort();
    ServerProcess second;
    QVERIFY(!second.start(m_dir.filePath(QStringLiteral("second-storage")),
                          {option, QString::number(taken), "--cert-dir", m_dir.path()}));
    QCOMPARE(second.process().state(), QProcess::NotRunning);
    // The server must exit with code 1 and name the port it could not listen on.
    QCOMPARE(second.process().exitCode(), 1);
    QVERIFY(second.output().contains("cannot listen on 127.0.0.1 port " + QByteArray::number(taken)));
}

// Only %22, in any letter case, becomes a quote in the stored name. Every other percent text and
// raw non-ASCII UTF-8 is stored unchanged.
void ServerTest::storesUpload_data() {
    QTest::addColumn<QByteArray>("sentName");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("tls");
    QTest::newRow("binary clip of a few MiB")
        << QByteArray("A_1234_20240501101530.mp4") << QStringLiteral("A_1234_20240501101530.mp4")
        << clipBytes(3 * 1024 * 1024 + 12345, 7) << false;
    QTest::newRow("korean name") << QString("송장_1.mp4").toUtf8() << QStringLiteral("송장_1.mp4")
                                 << clipBytes(70000, 11) << false;
    QTest::newRow("escaped quote") << QByteArray("A%22B.mp4") << QStringLiteral("A\"B.mp4")
                                   << clipBytes(1000, 3) << false;
    QTest::newRow("escaped line break stays")
        << QByteArray("A%0A_1%0d.mp4") << QStringLiteral("A%0A_1%0d.mp4") << clipBytes(1000, 4) << false;
    QTest::newRow("escaped legacy bytes stay")
        << QByteArray("%B0%A1_1.mp4") << QStringLiteral("%B0%A1_1.mp4") << clipBytes(1000, 6) << false;
    // Neither %25 nor %41 is decoded, so the name is stored as sent.
    QTest::newRow("other percent texts stay")
        << QByteArray("100%25_%41.mp4") << QStringLiteral("100%25_%41.mp4") << clipBytes(1000, 5) << false;
    QTest::newRow("empty file") << QByteArray("empty.mp4") << QStringLiteral("empty.mp4") << QByteArray()
                                << false;
    QTest::newRow("over https") << QByteArray("B_1.mp4") << QStringLiteral("B_1.mp4") << clipBytes(300000, 13)
                                << true;
}

void ServerTest::storesUpload() {
    QFETCH(QByteArray, sentName);
    QFETCH(QString, storedName);
    QFETCH(QByteArray, content);
    QFETCH(bool, tls);
    const HttpPeer peer = tls ? HttpPeer{QStringLiteral("127.0.0.1"), m_server.storageHttpsPort(), true,
                                         QSslCertificate::fromPath(m_server.certificatePath())}
                              : storagePeer();
    // The date is read before and after the upload. If midnight passes during the request, the
    // existence check picks the day folder that was actually used.
    const QString dayBefore = today();
    const HttpAnswer answer = exchange(peer, uploadRequest(uploadBody(fileDisposition(sentName), content)));
    const QString day = QFile::exists(storedPath(dayBefore, storedName)) ? dayBefore : today();

    QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
    QCOMPARE(answer.status, 200);
    // Exactly one file means no temporary or extra copy was left behind.
    QCOMPARE(filesUnder(m_storage), QStringList{storedPath(day, storedName)});
    QCOMPARE(readFile(storedPath(day, storedName)), content);
    // The log line follows the answer, so the test waits for it. It shows the day folder and the
    // byte count.
    QVERIFY(m_server.waitForOutput(" POST /dova_upload/ 200 stored " + (day + "/" + storedName).toUtf8() +
                                   " (" + QByteArray::number(content.size()) + " bytes)"));
}

// A file sent again under a stored name replaces the stored one only when its bytes are the same:
// other bytes leave the earlier copy under another name, since the station may no longer have it.
// Each answer tells the SHA-256 of what was stored, and the server's time.
void ServerTest::resentFileKeepsAnEarlierCopy_data() {
    QTest::addColumn<bool>("sameBytes");
    QTest::newRow("the same bytes") << true;
    QTest::newRow("other bytes") << false;
}

void ServerTest::resentFileKeepsAnEarlierCopy() {
    QFETCH(bool, sameBytes);
    const QByteArray first = clipBytes(1024 * 1024, 21);
    // The other-bytes row also uses a different length, 400000 bytes against 1 MiB.
    const QByteArray second = sameBytes ? first : clipBytes(400000, 22);
    const QString dayBefore = today();
    const HttpAnswer firstAnswer =
        exchange(storagePeer(), uploadRequest(uploadBody(fileDisposition("A_1.mp4"), first)));
    QCOMPARE(firstAnswer.status, 200);
    const HttpAnswer secondAnswer =
        exchange(storagePeer(), uploadRequest(uploadBody(fileDisposition("A_1.mp4"), second)));
    QCOMPARE(secondAnswer.status, 200);
    // The hash in the answer must be that of the second upload, the bytes now under the name.
    QCOMPARE(secondAnswer.header("X-Stored-SHA256"),
             QCryptographicHash::hash(second, QCryptographicHash::Sha256).toHex());
    QVERIFY(secondAnswer.header("Date").endsWith(" GMT"));
    const QString day = QFile::exists(storedPath(dayBefore, "A_1.mp4")) ? dayBefore : today();
    QStringList expected{storedPath(day, "A_1.mp4")};
    if (!sameBytes)
        expected.prepend(storedPath(day, "A_1~prev1.mp4"));
    QCOMPARE(filesUnder(m_storage), expected);
    QCOMPARE(readFile(storedPath(day, "A_1.mp4")), second);
    if (!sameBytes)
        QCOMPARE(readFile(storedPath(day, "A_1~prev1.mp4")), first);
}

// Content types other than multipart get 415 and bodies over the limit get 413. Every other
// malformed part or file name gets 400.
void ServerTest::refusesBadUpload_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray clip = clipBytes(256 * 1024, 31);
    const QByteArray good = fileDisposition("A_1.mp4");

    QTest::newRow("not multipart") << uploadRequest(clip, "application/octet-stream") << 415;
    QTest::newRow("no boundary parameter")
        << uploadRequest(uploadBody(good, clip), "multipart/form-data") << 400;
    QTest::newRow("no part") << uploadRequest("--" + kBoundary + "--\r\n") << 400;
    // The first part ends in CRLF, and a full second part and closing follow it, so the body holds
    // two parts.
    QTest::newRow("second part") << uploadRequest(partOpening(good) + clip + "\r\n" +
                                                  uploadBody(fileDisposition("A_2.mp4"), clip))
                                 << 400;
    QTest::newRow("other field name")
        << uploadRequest(uploadBody("form-data; name=\"file\"; filename=\"A_1.mp4\"", clip)) << 400;
    QTest::newRow("no file name") << uploadRequest(uploadBody("form-data; name=\"myfile\"", clip)) << 400;
    QTest::newRow("empty file name") << uploadRequest(uploadBody(fileDisposition(""), clip)) << 400;
    QTest::newRow("slash") << uploadRequest(uploadBody(fileDisposition("20240501/A_1.mp4"), clip)) << 400;
    QTest::newRow("backslash") << uploadRequest(uploadBody(fileDisposition("20240501\\A_1.mp4"), clip))
                               << 400;
    QTest::newRow("parent folder") << uploadRequest(uploadBody(fileDisposition("../A_1.mp4"), clip)) << 400;
    QTest::newRow("dot dot") << uploadRequest(uploadBody(fileDisposition(".."), clip)) << 400;
    QTest::newRow("dot") << uploadRequest(uploadBody(fileDisposition("."), clip)) << 400;
    QTest::newRow("control character")
        << uploadRequest(uploadBody(fileDisposition("A\x01_1.mp4"), clip)) << 400;
    QTest::newRow("not UTF-8") << uploadRequest(uploadBody(fileDisposition("A\xff_1.mp4"), clip)) << 400;
    // A name shaped like the temporary an unfinished upload is written under must be refused, so
    // it cannot clash with one.
    QTest::newRow("temporary's name")
        << uploadRequest(uploadBody(fileDisposition(".part-Ab12Cd"), clip)) << 400;
    // The body stops after the file bytes and a CRLF and never reaches a delimiter.
    QTest::newRow("no closing delimiter") << uploadRequest(partOpening(good) + clip + "\r\n") << 400;
    const QByteArray tooLarge = uploadBody(good, clipBytes(kMaxBody + 1, 32));
    QTest::newRow("declared length over the limit") << uploadRequest(tooLarge) << 413;
    // A chunked body declares no length, so the limit must be applied while the bytes are read.
    QTest::newRow("chunked body over the limit") << chunkedUploadRequest(tooLarge) << 413;
}

void ServerTest::refusesBadUpload() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    const HttpAnswer answer = exchange(storagePeer(), request);
    QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
    QCOMPARE(answer.status, status);
    // Every refusal carries a body, and nothing at all may stay in the storage.
    QVERIFY(!answer.body.isEmpty());
    QCOMPARE(filesUnder(m_storage), QStringList());
}

void ServerTest::truncatedBodyLeavesNothing_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<qsizetype>("sent");
    // Each row asks for its own target, so the test waits for the log line of its own request.
    const auto request = [](const QByteArray& cut) {
        return uploadRequest(uploadBody(fileDisposition("A_1.mp4"), clipBytes(2 * 1024 * 1024, 41)))
            .replace("POST /dova_upload/ ", "POST /dova_upload/?cut=" + cut + " ");
    };
    const QByteArray headers = request("headers");
    // The part starts with a 27-byte delimiter line, so 40 bytes into the body falls inside the
    // Content-Disposition line.
    const qsizetype bodyStart = headers.indexOf("\r\n\r\n") + 4;
    QTest::newRow("inside the part headers") << headers << bodyStart + 40;
    // Half of the 2 MiB clip is sent, so the server has started on the file bytes.
    QTest::newRow("inside the file bytes") << request("bytes") << bodyStart + 1024 * 1024;
    const QByteArray closingCut = request("closing");
    // Everything but the closing delimiter is sent, so the whole content arrived but the part
    // never ended.
    QTest::newRow("before the closing delimiter") << closingCut << closingCut.size() - closing().size();
}

void ServerTest::truncatedBodyLeavesNothing() {
    QFETCH(QByteArray, request);
    QFETCH(qsizetype, sent);
    // For example, "POST /dova_upload/?cut=bytes", which is the text the log line shows.
    const QByteArray target = request.left(request.indexOf(" HTTP/1.1"));
    // The connection closes after the cut bytes, and no answer is read.
    exchange(storagePeer(), request.left(sent), RequestEnd::CloseEarly);
    // The server logs 400 for the cut request once it has given up on it. Only after that line is
    // the storage checked for leftovers.
    QVERIFY(m_server.waitForOutput(" " + target + " 400 "));
    QCOMPARE(filesUnder(m_storage), QStringList());
}

// A file-size limit on the server's process cuts the write short, as a full disk would, without
// a mount: the upload is refused and nothing of it stays in the storage.
void ServerTest::writeFailureLeavesNoPartialFile() {
    const QString storage = m_dir.filePath(QStringLiteral("small-storage"));
    QVERIFY(QDir().mkpath(storage));
    // Removes the extra storage even when a check ends the test early.
    auto removeStorage = qScopeGuard([&] { QDir(storage).removeRecursively(); });
    // Runs in the child before the server program starts. It limits every file the server writes
    // to 1 MiB (soft and hard), so storing the 2 MiB clip fails partway through.
    const std::function<void()> childSetup = [] {
        const rlimit limit{1024 * 1024, 1024 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    };

    ServerProcess server;
    // A server of its own, so the limit does not touch the shared one. --cert-dir reuses the kept
    // certificate.
    QVERIFY(server.start(storage, {"--cert-dir", m_dir.path()}, childSetup));
    const HttpAnswer answer =
        exchange({QStringLiteral("127.0.0.1"), server.storagePort(), false, {}},
                 uploadRequest(uploadBody(fileDisposition("A_1.mp4"), clipBytes(2 * 1024 * 1024, 51))));
    QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
    // The failed write must be answered 500, with neither the partial file nor its temporary left
    // in the storage.
    QCOMPARE(answer.status, 500);
    QCOMPARE(filesUnder(storage), QStringList());
}

void ServerTest::stopsCleanlyOnSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("idleConnection");
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    // An open connection that sends nothing must not keep the server from stopping.
    QTest::newRow("SIGTERM with a connection open") << SIGTERM << true;
}

void ServerTest::stopsCleanlyOnSignal() {
    QFETCH(int, signal);
    QFETCH(bool, idleConnection);
    ServerProcess server;
    QVERIFY(server.start(m_dir.filePath(QStringLiteral("stop-storage")), {"--cert-dir", m_dir.path()}));
    QTcpSocket idle;
    if (idleConnection) {
        idle.connectToHost(QStringLiteral("127.0.0.1"), server.storagePort());
        QVERIFY(idle.waitForConnected());
    }
    // The signal is sent straight to the child's process id.
    QCOMPARE(::kill(pid_t(server.process().processId()), signal), 0);
    QVERIFY(server.process().waitForFinished(60000));
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    // A clean stop is a normal exit with code 0 that names the signal received.
    QCOMPARE(server.process().exitCode(), 0);
    QVERIFY(server.output().contains(signal == SIGTERM ? "stopping on SIGTERM" : "stopping on SIGINT"));
}

// Runs the tests with no GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(ServerTest)
#include "server_test.moc"
