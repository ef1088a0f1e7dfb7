#include "recordings/scanner.h"

#include "log/log_texts.h"
#include "platform/platform.h"

#include <cstdlib>

namespace recordings {

bool isSettled(const QDateTime& lastWrite, const QDateTime& now, int settleMinutes) {
    const qint64 wholeMinutes = std::llabs(now.toMSecsSinceEpoch() - lastWrite.toMSecsSinceEpoch()) / 60000;
    return wholeMinutes > settleMinutes;
}

namespace {

QList<ScanEntry> entriesOf(const platform::FolderListing& listing, const QString& dir, ScanMode mode,
                           logs::OperationLog& log, const common::Timings& timings) {
    QList<ScanEntry> entries;
    const QDateTime now = timings.now();
    for (const QString& name : listing.names) {
        const QString path = dir + platform::separator + name;
        if (mode == ScanMode::Folders) {
            if (!name.startsWith(QLatin1Char('.')))
                entries.append({name, path});
            continue;
        }
        // An entry that vanished since it was listed is simply not there any more.
        const auto status = platform::fileStatus(path);
        if (status && !status->isFolder && isSettled(status->lastWrite, now, timings.settleMinutes))
            entries.append({name, path});
    }
    if (!listing.readFailure.isEmpty()) {
        const QString& prefix =
            mode == ScanMode::Folders ? log_texts::folderListFailed : log_texts::fileListFailed;
        log.WriteLog(log_texts::fileName, prefix + listing.readFailure);
    }
    return entries;
}

} // namespace

QList<ScanEntry> ListEntries(const QString& dir, ScanMode mode, logs::OperationLog& log,
                             const common::Timings& timings) {
    return entriesOf(platform::listFolder(dir), dir, mode, log, timings);
}

common::Result<QList<ScanEntry>> ListSettledFiles(const QString& dir, logs::OperationLog& log,
                                                  const common::Timings& timings) {
    const platform::FolderListing listing = platform::listFolder(dir);
    if (!listing.opened)
        return common::failure(dir + QStringLiteral(" : ") + listing.openFailure);
    return entriesOf(listing, dir, ScanMode::SettledFiles, log, timings);
}

} // namespace recordings
