#include "recordings/purge.h"

#include "common/date_texts.h"
#include "log/log_texts.h"
#include "recordings/scanner.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

bool isDayKey(const QString& name) {
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    return eightDigits.match(name).hasMatch();
}

// The first day kept, as a number comparable with day-key folder names.
int cutOffDay(const Timings& timings, qint32 retentionDays) {
    return dayKey(timings.now().date().addDays(1 - qint64(retentionDays))).toInt();
}

} // namespace

void DeleteSettledFiles(const QString& dir, OperationLog& log, const Timings& timings) {
    for (const ScanEntry& file : ListEntries(dir, ScanMode::SettledFiles, log, timings)) {
        QFile recording(file.path);
        if (!recording.remove())
            log.WriteLog(log_texts::fileName, log_texts::oldFileDeleteFailed + file.name +
                                                  QStringLiteral(" : ") + recording.errorString());
    }
}

void PurgeOldDays(const WorkstationState& state, OperationLog& log, const Timings& timings) {
    if (state.m_Del_Day < 1)
        return;
    for (const ScanEntry& folder : ListEntries(state.m_Save_Path, ScanMode::Folders, log, timings)) {
        if (!isDayKey(folder.name) || folder.name.toInt() >= cutOffDay(timings, state.m_Del_Day))
            continue;
        DeleteSettledFiles(folder.path, log, timings);
        // A folder still holding a file being written stays until a later pass; so does a plain
        // file that happens to carry a day key as its name.
        if (::rmdir(QFile::encodeName(folder.path).constData()) == 0)
            continue;
        const int error = errno;
        if (error != ENOTEMPTY && error != EEXIST && error != ENOTDIR && error != ENOENT)
            log.WriteLog(log_texts::fileName, log_texts::oldFolderDeleteFailed + folder.path +
                                                  QStringLiteral(" : ") +
                                                  QString::fromLocal8Bit(std::strerror(error)));
    }
}
