#include "recordings/purge.h"

#include "common/date_texts.h"
#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/kept_days.h"
#include "recordings/scanner.h"

#include <QFile>
#include <QRegularExpression>

namespace recordings {

namespace {

bool isDayKey(const QString& name) {
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    return eightDigits.match(name).hasMatch();
}

// The first day kept, as a number comparable with day-key folder names.
int cutOffDay(const common::Timings& timings, qint32 retentionDays) {
    return common::dayKey(firstKeptDay(timings.now().date(), retentionDays)).toInt();
}

} // namespace

void DeleteSettledFiles(const QString& dir, logs::OperationLog& log, const common::Timings& timings) {
    for (const ScanEntry& file : ListEntries(dir, ScanMode::SettledFiles, log, timings)) {
        QFile recording(file.path);
        if (!recording.remove())
            log.WriteLog(log_texts::fileName, log_texts::oldFileDeleteFailed + file.name +
                                                  QStringLiteral(" : ") + recording.errorString());
    }
}

void PurgeOldDays(const common::WorkstationState& state, logs::OperationLog& log,
                  const common::Timings& timings) {
    if (state.m_Del_Day < 1)
        return;
    for (const ScanEntry& folder : ListEntries(state.m_Save_Path, ScanMode::Folders, log, timings)) {
        if (!isDayKey(folder.name) || folder.name.toInt() >= cutOffDay(timings, state.m_Del_Day))
            continue;
        DeleteSettledFiles(folder.path, log, timings);
        // A folder still holding a file being written stays until a later pass; so does a plain
        // file that happens to carry a day key as its name.
        const common::Result<bool> removed = platform::removeFolderIfEmpty(folder.path);
        if (!removed)
            log.WriteLog(log_texts::fileName, log_texts::oldFolderDeleteFailed + folder.path +
                                                  QStringLiteral(" : ") + removed.failure());
    }
}

} // namespace recordings
