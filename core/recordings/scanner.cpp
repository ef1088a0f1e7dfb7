#include "recordings/scanner.h"

#include "log/log_texts.h"
#include "platform/platform.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

QDateTime FileTimeToLocal(const timespec& fileTime) {
    return QDateTime::fromMSecsSinceEpoch(qint64(fileTime.tv_sec) * 1000 + fileTime.tv_nsec / 1000000);
}

bool isSettled(const QDateTime& lastWrite, const QDateTime& now, int settleMinutes) {
    const qint64 wholeMinutes = std::llabs(now.toMSecsSinceEpoch() - lastWrite.toMSecsSinceEpoch()) / 60000;
    return wholeMinutes > settleMinutes;
}

QList<ScanEntry> ListEntries(const QString& dir, ScanMode mode, OperationLog& log, const Timings& timings) {
    QList<ScanEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(QFile::encodeName(dir).constData()), ::closedir);
    if (!folder)
        return entries;
    const QDateTime now = timings.now();
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (!entry) {
            if (errno != 0) {
                const QString& prefix =
                    mode == ScanMode::Folders ? log_texts::folderListFailed : log_texts::fileListFailed;
                log.WriteLog(log_texts::fileName, prefix + QString::fromLocal8Bit(std::strerror(errno)));
            }
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString path = dir + platform::separator + name;
        if (mode == ScanMode::Folders) {
            if (!name.startsWith(QLatin1Char('.')))
                entries.append({name, path});
            continue;
        }
        struct stat status {};
        // An entry that vanished since it was listed is simply not there any more.
        if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISDIR(status.st_mode))
            continue;
        if (isSettled(FileTimeToLocal(status.st_mtim), now, timings.settleMinutes))
            entries.append({name, path});
    }
    return entries;
}
