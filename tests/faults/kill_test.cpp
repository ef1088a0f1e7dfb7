// The program killed (SIGKILL) at random moments of its passes, round after round, against the
// reference server storing to disk, while it sends the working day's recordings and catches up
// yesterday's: each day's ledger stays whole and only grows, every file it names is stored as
// recorded, and each kill costs at most a second sending of the one file in flight.
#include "server_process.h"
#include "engine_fixture.h"

#include "engine/engine_texts.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;

namespace {

constexpr int kRecordings = 30;
// The working day's share; the rest lie in yesterday's folder and are caught up.
constexpr int kWorkingDayRecordings = 10;
constexpr int kRounds = 25;
// Long enough to reach into the uploads of a pass, short enough that most rounds end inside one.
constexpr int kMaxKillDelayMs = 100;

// The ledger's "NAME=1" lines when its bytes are a whole ledger of the named recordings: every line
// complete with its CR LF, well formed and naming a recording once. Nothing when they are not.
std::optional<QStringList> wholeLedgerLines(QByteArray bytes, const QStringList& names) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.isEmpty())
        return QStringList();
    if (!bytes.endsWith("\r\n"))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(bytes.chopped(2)).split(QStringLiteral("\r\n"));
    QSet<QString> seen;
    for (const QString& line : lines) {
        const QString name = line.chopped(2);
        if (!line.endsWith(QStringLiteral("=1")) || !names.contains(name) || seen.contains(name))
            return std::nullopt;
        seen.insert(name);
    }
    return lines;
}

// The files the storage server holds, by name, over all its day folders; its temporary files are
// hidden and left out.
QMap<QString, QString> storedFiles(const QString& storage) {
    QMap<QString, QString> files;
    QDirIterator entries(storage, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        files.insert(entries.fileName(), entries.filePath());
    }
    return files;
}

int storedUploads(const QByteArray& serverOutput) {
    return int(serverOutput.count("POST /dova_upload/ 200 stored "));
}

bool waitForOutput(QProcess& process, QByteArray& output, const QString& text) {
    const QByteArray wanted = text.toUtf8();
    QDeadlineTimer deadline(30000);
    while (!output.contains(wanted)) {
        if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        output += process.readAll();
    }
    return true;
}

} // namespace

class KillTest : public QObject {
    Q_OBJECT

private slots:
    void killedPassesLoseNothing() {
        QTemporaryDir serverDir;
        const QString storage = serverDir.filePath(QStringLiteral("storage"));
        ServerProcess server;
        QVERIFY(server.start(storage,
                             {"--cert-dir", serverDir.filePath(QStringLiteral("certificate")), "--key",
                              QString::fromUtf8(EngineConfig::fromBuild().addressService.authKey)}));
        const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(server.addressPort());

        const quint32 seed = qEnvironmentVariableIsSet("FAULTS_SEED")
                                 ? qEnvironmentVariable("FAULTS_SEED").toUInt()
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (FAULTS_SEED=%u repeats this run)", seed, seed);
        QRandomGenerator random(seed);

        RecordingsHome home;
        const QDate today = home.today();
        const QList<QDate> days = {today, today.addDays(-1)};
        QMap<QDate, QStringList> namesOf;
        QMap<QString, QByteArray> recordings;
        for (int i = 1; i <= kRecordings; ++i) {
            QByteArray bytes(4 * (4 * 1024 + random.bounded(256 * 1024)), Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            const QString name = QStringLiteral("Clip_%1.mp4").arg(i, 2, 10, QLatin1Char('0'));
            const QDate day = days.at(i <= kWorkingDayRecordings ? 0 : 1);
            home.addRecording(day, name, bytes);
            namesOf[day].append(name);
            recordings.insert(name, mp4Clip(bytes));
        }
        const QStringList runnerArguments = {home.path(), origin, server.certificatePath(),
                                             home.now().toString(Qt::ISODateWithMs)};

        // Checks each day's ledger against the last round's and the storage; a file stored but not
        // recorded can only be the one in flight at the kill.
        QMap<QDate, QStringList> recorded;
        const auto recordedCount = [&recorded] {
            qsizetype count = 0;
            for (const QStringList& lines : std::as_const(recorded))
                count += lines.size();
            return count;
        };
        const auto checkLedgers = [&](const QString& when) {
            const QMap<QString, QString> stored = storedFiles(storage);
            QSet<QString> recordedNames;
            for (const QDate& day : days) {
                const QString ledger = day.toString(Qt::ISODate) + " ledger";
                const QByteArray bytes = readBytes(home.filePath(RecordingsHome::ledgerName(day)));
                QVERIFY2(recorded.value(day).isEmpty() || !bytes.isEmpty(),
                         qPrintable(when + ": the " + ledger + " is gone or empty"));
                const std::optional<QStringList> lines = wholeLedgerLines(bytes, namesOf.value(day));
                QVERIFY2(lines, qPrintable(when + ": the " + ledger +
                                           " is not whole: " + bytes.toPercentEncoding()));
                for (const QString& line : recorded.value(day))
                    QVERIFY2(lines->contains(line), qPrintable(when + ": the " + ledger + " lost " + line));
                for (const QString& line : *lines) {
                    const QString name = line.chopped(2);
                    QVERIFY2(readBytes(stored.value(name)) == recordings.value(name),
                             qPrintable(when + ": recorded but not stored as recorded: " + name));
                    recordedNames.insert(name);
                }
                recorded[day] = *lines;
            }
            qsizetype unrecorded = 0;
            for (const QString& name : stored.keys())
                unrecorded += recordedNames.contains(name) ? 0 : 1;
            QVERIFY2(unrecorded <= 1,
                     qPrintable(when + ": stored but not recorded: " + QString::number(unrecorded)));
        };

        int kills = 0;
        for (int round = 1; round <= kRounds; ++round) {
            QProcess runner;
            runner.setProcessChannelMode(QProcess::MergedChannels);
            runner.start(QStringLiteral(PASS_RUNNER_PATH), runnerArguments);
            QByteArray output;
            QVERIFY2(waitForOutput(runner, output, engine_texts::passStarts), output.constData());
            const int delayMs = int(random.bounded(kMaxKillDelayMs));
            QTest::qWait(delayMs);
            // Still running: the kill, not a failure of its own, ends it.
            QVERIFY2(runner.state() == QProcess::Running, (output + runner.readAll()).constData());
            runner.kill();
            QVERIFY(runner.waitForFinished());
            ++kills;
            const QString when =
                QStringLiteral("round %1 (killed %2 ms into the pass)").arg(round).arg(delayMs);
            checkLedgers(when);
            if (QTest::currentTestFailed())
                return;
            qInfo("%s: %d files recorded, %d stored", qPrintable(when), int(recordedCount()),
                  int(storedFiles(storage).size()));
        }

        // Left to run, the next start sends the rest; catching up takes a share of them per pass.
        QProcess runner;
        runner.setProcessChannelMode(QProcess::MergedChannels);
        runner.start(QStringLiteral(PASS_RUNNER_PATH), runnerArguments);
        QByteArray output;
        for (int passes = 1; recordedCount() < kRecordings && passes <= kRecordings; ++passes) {
            const QString done = engine_texts::passDone;
            QVERIFY2(waitForOutput(runner, output, done), output.constData());
            output.replace(done.toUtf8(), QByteArray());
            checkLedgers(QStringLiteral("after pass %1 of the last start").arg(passes));
            if (QTest::currentTestFailed())
                return;
        }
        runner.kill();
        runner.waitForFinished();
        QCOMPARE(recordedCount(), kRecordings);
        // Stopped, the server has logged every request it served.
        server.process().terminate();
        QVERIFY(server.process().waitForFinished());
        const int uploads = storedUploads(server.output());
        qInfo("%d kills, %d files, %d uploads stored", kills, kRecordings, uploads);
        QVERIFY2(uploads - kRecordings <= kills, qPrintable(QString::number(uploads)));
    }
};

QTEST_GUILESS_MAIN(KillTest)
#include "kill_test.moc"
