#include "recordings/day_listing.h"

#include "common/date_texts.h"
#include "common/path_separator.h"
#include "common/text.h"
#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/invoice_number.h"
#include "recordings/recording_name.h"
#include "recordings/scanner.h"
#include "recordings/sent_clips.h"

#include <QFileInfo>

namespace recordings {

QByteArray clipPath(const QString& recordingsRoot, const QDate& day, const QByteArray& storedName) {
    // The name is used as it lies on disk, blanks and all: trimming is for what is shown.
    return platform::nativePath(recordingsRoot + common::separator + common::dayKey(day) +
                                common::separator) +
           storedName;
}

ListedClips listDayClips(const common::WorkSettings& settings, const QDate& day, logs::OperationLog& log,
                         const common::Timings& timings, const common::CancelFlag& closing) {
    const QString key = common::dayKey(day);
    ListedClips clips;
    for (const ScanEntry& folder :
         listEntries(settings.recordingsRoot, ScanMode::Folders, log, timings, closing)) {
        if (folder.name.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const QList<ScanEntry> files =
            listEntries(common::trimText(folder.path), ScanMode::SettledFiles, log, timings, closing);
        clips.reserve(files.size());
        for (const ScanEntry& file : files)
            clips.append(
                {invoiceNoOfFile(file.name), shownName(file.storedName), file.storedName, file.stamp});
        break;
    }
    return clips;
}

void markFromLedger(const common::WorkSettings& settings, const common::HomePaths& paths, const QDate& day,
                    ListedClips& clips, logs::OperationLog& log) {
    if (!QFileInfo::exists(paths.dayLedger(day)))
        return;
    const auto ledger = readDayLedger(paths, day);
    if (!ledger) {
        log.write(log_texts::fileName, log_texts::uploadListFailed + ledger.failure());
        return;
    }
    for (ListedClip& clip : clips) {
        if (!platform::fileStatus(clipPath(settings.recordingsRoot, day, clip.storedName))) {
            clip.mark = ListedClip::LedgerMark::Missing;
        } else if (isSent(*ledger, clip.storedName)) {
            clip.sent = true;
            clip.mark = ListedClip::LedgerMark::Sent;
        } else {
            clip.mark = ListedClip::LedgerMark::NotSent;
        }
    }
}

} // namespace recordings
