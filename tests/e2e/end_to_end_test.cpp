// The whole system as a user runs it: the built reference server on loopback, the real window on the
// offscreen platform, Start pressed, and what ends up on the server's disk, in the day ledger and in
// the history pane.
#include "engine_fixture.h"
#include "object_names.h"
#include "server_process.h"
#include "window_controls.h"

#include "engine/engine_texts.h"
#include "test_window.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;

namespace {

const QByteArray serverKey = "e2e-key";
const QByteArray storedLine = " POST /dova_upload/ 200 ";

// A clip of a few MiB: every byte value first, then pseudo-random bytes, so any byte the transfer
// or the multipart framing mishandles shows in the comparison.
QByteArray largeClip() {
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes += char(value);
    quint32 state = 0x2545F491;
    while (bytes.size() < 3 * 1024 * 1024 + 17) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes += char(state >> 24);
    }
    return bytes;
}

// Every file under folder by its path relative to it, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

QMap<QString, QDateTime> lastWritesUnder(const QString& folder) {
    QMap<QString, QDateTime> times;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        times.insert(it.filePath(), it.fileInfo().lastModified());
    }
    return times;
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

    static int count(const QStringList& lines, const QString& line) { return int(lines.count(line)); }

private slots:
    void startUploadsEveryRecordingOnce() {
        QTemporaryDir serverDir;
        const QString storage = serverDir.filePath(QStringLiteral("storage"));
        ServerProcess server;
        QVERIFY(server.start(storage, {QStringLiteral("--key"), QString::fromLatin1(serverKey)}));
        QVERIFY(QFileInfo::exists(server.certificatePath()));

        RecordingsHome home;
        const QDate today = home.today();
        const QMap<QString, QByteArray> recordings = {
            {QStringLiteral("1234567890_1.mp4"), largeClip()},
            {QStringLiteral("123456789012_포장.mp4"), QByteArray::fromHex("00000018667479706973")},
            {QStringLiteral("1234567890_\"2\".mp4"), QByteArray("quoted \r\n--name\r\n")},
            {QStringLiteral("9876543210_3.mp4"), QByteArray(1, '\0')},
        };
        for (auto it = recordings.begin(); it != recordings.end(); ++it)
            writeRecordingBytes(home.recordingsRoot(), today, it.key(), it.value());

        EngineConfig config = home.config();
        config.addressService = {QStringLiteral("https://127.0.0.1:%1").arg(server.addressPort()), serverKey};
        // The server's own certificate, made on its first start: trusted, never skipped.
        QFile certificate(server.certificatePath());
        QVERIFY(certificate.open(QIODevice::ReadOnly));
        config.extraAuthorities = certificate.readAll();
        config.timings.startIntervalMs = 100;
        config.timings.tickIntervalMs = 500;
        config.timings.pacingMs = 50;
        TestWindow window(config);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(window, object_names::recordingsRootBox)->text(),
                                  home.recordingsRoot(), 30000);
        QCOMPARE(engineValue(window, [](const engine::Engine& engine) { return engine.addresses().baseUrl; }),
                 QStringLiteral("http://127.0.0.1:%1").arg(server.storagePort()));

        auto* pane = control<QPlainTextEdit>(window, object_names::historyPane);
        const auto historyLines = [pane] { return pane->toPlainText().split(QLatin1Char('\n')); };
        control<QPushButton>(window, object_names::startButton)->click();
        QTRY_COMPARE_WITH_TIMEOUT(count(historyLines(), engine_texts::passDone), 1, 60000);

        // The server stores into a folder for its own day; there is exactly one.
        const QStringList days = QDir(storage).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(days.size(), 1);
        QMap<QString, QByteArray> expected;
        for (auto it = recordings.begin(); it != recordings.end(); ++it)
            expected.insert(days.first() + QLatin1Char('/') + it.key(), it.value());
        const QMap<QString, QByteArray> stored = filesUnder(storage);
        QCOMPARE(stored.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(stored.value(it.key()) == it.value(), qPrintable(it.key()));

        QStringList ledger = home.ledgerLines(today);
        ledger.sort();
        QStringList sentLines;
        for (const QString& name : recordings.keys())
            sentLines.append(name + QStringLiteral("=1"));
        sentLines.sort();
        QCOMPARE(ledger, sentLines);

        for (const QString& name : recordings.keys()) {
            const QRegularExpression uploaded(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d ") +
                                              QRegularExpression::escape(name) + QStringLiteral("업로드$"));
            QCOMPARE(historyLines().filter(uploaded).size(), 1);
        }

        // The next pass finds everything in the ledger and sends nothing.
        const QMap<QString, QDateTime> storedTimes = lastWritesUnder(storage);
        QTRY_COMPARE_WITH_TIMEOUT(count(historyLines(), engine_texts::passDone), 2, 60000);
        control<QPushButton>(window, object_names::stopButton)->click();
        // Stopped, the server has printed the line of every request it answered.
        server.process().terminate();
        QVERIFY(server.process().waitForFinished(30000));
        QCOMPARE(server.output().count(storedLine), recordings.size());
        QCOMPARE(lastWritesUnder(storage), storedTimes);
        QCOMPARE(historyLines().filter(QStringLiteral("업로드")).size(), recordings.size());
        QCOMPARE(home.ledgerLines(today).size(), recordings.size());
    }
};

QTEST_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
