/*
 * Builds one day's clip list for the operator and marks it against the day's ledger. listDayClips
 * finds the day folder by its key and turns its settled files into ListedClip entries.
 * markFromLedger then reads the ledger and upload record through SentClips and sets each clip's
 * mark, sent flag, answer time and hash. File paths are rebuilt from root, day key and stored
 * name, so they keep the name's exact bytes.
 */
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

QString dayFolderPath(const QString& recordingsRoot, const QDate& day) {
    return recordingsRoot + common::separator + common::dayKey(day);
}

QByteArray clipPath(const QString& recordingsRoot, const QDate& day, const QByteArray& storedName) {
    // The name is used as it lies on disk, blanks and all: trimming is for what is shown.
    return platform::nativePath(dayFolderPath(recordingsRoot, day) + common::separator) + storedName;
}

ListedClips listDayClips(const common::WorkSettings& settings, const QDate& day, logs::OperationLog& log,
                         const common::Timings& timings, const common::CancelFlag& closing) {
    const QString key = common::dayKey(day);
    ListedClips clips;
    for (const ScanEntry& folder :
         listEntries(settings.recordingsRoot, ScanMode::Folders, log, timings, closing)) {
        // The key is compared case-insensitively, so a folder written in other letter case still
        // counts. Only the first matching folder is listed; the break ends the search.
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
    // With no ledger file nothing is known of the day, and every clip keeps LedgerMark::None.
    if (!QFileInfo::exists(paths.dayLedger(day)))
        return;
    const auto folder = platform::Folder::open(dayFolderPath(settings.recordingsRoot, day),
                                               platform::Folder::LastLink::Follow);
    // A day folder that cannot be opened passes an empty name list on.
    const auto sent = SentClips::read(paths, day, folder ? folder->list().names : QList<QByteArray>());
    if (!sent) {
        log.write(log_texts::fileName, log_texts::uploadListFailed + sent.failure());
        return;
    }
    for (ListedClip& clip : clips) {
        // A clip gone from disk since the listing is Missing, whatever the ledger says of it.
        if (!platform::fileStatus(clipPath(settings.recordingsRoot, day, clip.storedName))) {
            clip.mark = ListedClip::LedgerMark::Missing;
        } else if (clip.stamp && sent->isSent(clip.storedName, *clip.stamp)) {
            clip.sent = true;
            clip.mark = ListedClip::LedgerMark::Sent;
            // A clip still counts as sent without an upload entry; sentAt and sha256 then stay
            // empty.
            if (const UploadEntry* entry = sent->entryFor(clip.storedName, *clip.stamp)) {
                clip.sentAt = entry->answeredAt;
                clip.sha256 = entry->sha256;
            }
        } else {
            clip.mark = ListedClip::LedgerMark::NotSent;
        }
    }
}

} // namespace recordings
