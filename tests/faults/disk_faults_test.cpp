// A log folder that is full, or a ledger that cannot be read: a pass records nothing it cannot
// keep, loses no ledger line, says so in the history pane, and work goes on once the folder is
// right again.
#include "history_lines.h"
#include "storage_server.h"
#include "workstation_fixture.h"

#include "log/log_texts.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace cycle;

namespace {

const QString ledgerNotSaved = QStringLiteral("업로드 기록 저장 실패 : ");
const QString ledgerNotRead = QStringLiteral("업로드 기록 읽기 실패 : ");

// A small tmpfs over a folder for the life of this object, unmounted on every way out of a test.
class TmpfsMount {
public:
    TmpfsMount(const QString& folder, qint64 bytes) : m_folder(QFile::encodeName(folder)) {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted =
            ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
        m_error = m_mounted ? 0 : errno;
    }
    ~TmpfsMount() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return QString::fromLocal8Bit(std::strerror(m_error)); }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    int m_error = 0;
};

// Writes a file at path until its file system has no room left; true when a write failed for
// want of space.
bool fillUp(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

} // namespace

class DiskFaultsTest : public QObject {
    Q_OBJECT

private slots:
    // The first upload of the pass reaches the server, but its ledger line cannot be saved: the
    // pass stops there, the ledger and the operation log keep every byte they had, and the history
    // pane tells of both failures. With room again, the next pass sends that file a second time
    // and records it.
    void fullLogFolderStopsThePass() {
        StorageServer storage;
        ReadyWorkstation ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        const QString logFolder = ready.home.filePath(QStringLiteral("log"));
        QVERIFY(QDir().mkpath(logFolder));
        TmpfsMount mount(logFolder, 64 * 1024);
        if (!mount.isMounted())
            QSKIP(qPrintable("a tmpfs cannot be mounted over the log folder: " + mount.error()));

        for (const char* name : {"A_1.mp4", "B_2.mp4", "C_3.mp4"})
            ready.addRecording(name, QByteArray(name).repeated(1000));
        ready.home.writeFile(ready.ledgerName(), "A_1.mp4=1\r\n");
        ready.home.writeFile(QStringLiteral("log/cctv_upload.log"),
                             "2024.05.01 10:00:00 : earlier entry\r\n");
        const QByteArray ledgerBefore = ready.home.readFile(ready.ledgerName());
        const QByteArray logBefore = ready.home.readFile(QStringLiteral("log/cctv_upload.log"));
        const QString filler = ready.home.filePath(QStringLiteral("log/filler"));
        QVERIFY(fillUp(filler));
        Workstation& workstation = *ready.workstation;
        HistoryLines history(workstation);

        workstation.RunWorkPass();
        QCOMPARE(storage.fileNames(), QStringList({"B_2.mp4"}));
        QCOMPARE(ready.home.readFile(ready.ledgerName()), ledgerBefore);
        QCOMPARE(ready.home.readFile(QStringLiteral("log/cctv_upload.log")), logBefore);
        QCOMPARE(flagOf(workstation.uploadList(), "C_3.mp4"), QStringLiteral("N"));
        const QStringList lines = history.take();
        QCOMPARE(HistoryLines::uploads(lines), QStringList());
        QCOMPARE(HistoryLines::startingWith(lines, ledgerNotSaved).size(), 1);
        const QStringList logFailures = HistoryLines::startingWith(lines, log_texts::logWriteFailed);
        QCOMPARE(logFailures.size(), 1);
        QVERIFY2(logFailures.first().contains(log_texts::listUpdateFailed), qPrintable(logFailures.first()));

        QVERIFY(QFile::remove(filler));
        workstation.RunWorkPass();
        QCOMPARE(storage.fileNames(), QStringList({"B_2.mp4", "B_2.mp4", "C_3.mp4"}));
        QCOMPARE(ready.ledgerLines(), QStringList({"A_1.mp4=1", "B_2.mp4=1", "C_3.mp4=1"}));
        QCOMPARE(HistoryLines::uploads(history.take()), QStringList({"B_2.mp4", "C_3.mp4"}));
        QCOMPARE(ready.home.readFile(QStringLiteral("log/cctv_upload.log")), logBefore);
    }

    // Between two passes the ledger's place is taken by a folder, which no read gets through (root
    // reads any file whatever its permissions). The pass sends nothing, neither the file the
    // ledger names nor the new one, and leaves the folder as it found it; once the ledger is back,
    // work goes on from where it was.
    void unreadableLedgerStopsUploads() {
        StorageServer storage;
        ReadyWorkstation ready(storage.baseUrl());
        QVERIFY(ready.isReady());
        Workstation& workstation = *ready.workstation;
        ready.addRecording("A_1.mp4", "a");
        workstation.RunWorkPass();
        QCOMPARE(ready.ledgerLines(), QStringList({"A_1.mp4=1"}));

        ready.addRecording("B_2.mp4", "b");
        const QString ledger = ready.home.filePath(ready.ledgerName());
        const QString aside = ledger + QStringLiteral(".aside");
        QVERIFY(QFile::rename(ledger, aside));
        QVERIFY(QDir().mkpath(ledger + QStringLiteral("/inside")));
        HistoryLines history(workstation);
        workstation.RunWorkPass();
        QCOMPARE(storage.fileNames(), QStringList({"A_1.mp4"}));
        QVERIFY(QFileInfo(ledger + QStringLiteral("/inside")).isDir());
        for (const UploadRow& row : workstation.uploadList().rows())
            QCOMPARE(row.uploadYN, QStringLiteral("N"));
        const QStringList lines = history.take();
        QCOMPARE(HistoryLines::uploads(lines), QStringList());
        QCOMPARE(HistoryLines::startingWith(lines, ledgerNotRead).size(), 1);
        const QStringList logged = ready.home.logMessages();
        QCOMPARE(HistoryLines::startingWith(logged, log_texts::uploadListFailed).size(), 1);
        QCOMPARE(HistoryLines::startingWith(logged, log_texts::listUpdateFailed).size(), 1);

        QVERIFY(QDir(ledger).removeRecursively());
        QVERIFY(QFile::rename(aside, ledger));
        workstation.RunWorkPass();
        QCOMPARE(storage.fileNames(), QStringList({"A_1.mp4", "B_2.mp4"}));
        QCOMPARE(ready.ledgerLines(), QStringList({"A_1.mp4=1", "B_2.mp4=1"}));
        QCOMPARE(HistoryLines::uploads(history.take()), QStringList({"B_2.mp4"}));
    }
};

QTEST_GUILESS_MAIN(DiskFaultsTest)
#include "disk_faults_test.moc"
