/*
 * Lists a folder's entries by their exact stored names and decides which files count as settled,
 * meaning untouched for longer than the settle time. The two path-based functions open the folder,
 * following a final link, and hand it to the folder-based listEntries, which does the work. They
 * differ only in that an unopenable folder gives an empty list in one and a failure in the other.
 * Entries that are neither files nor folders, and any failure while reading the listing, are
 * logged once after the loop rather than per entry.
 */
#include "recordings/scanner.h"

#include "common/path_separator.h"
#include "log/log_texts.h"
#include "recordings/recording_name.h"

#include <QStringList>

#include <cstdlib>

namespace recordings {

bool isSettled(const QDateTime& lastWrite, const QDateTime& now, int settleMinutes) {
    // The absolute difference lets a future write time count too, and the integer division drops
    // the partial minute: 5 min 59 s apart is 5 whole minutes. Epoch milliseconds are zone-free,
    // so a daylight-saving change adds no hour.
    const qint64 wholeMinutes = std::llabs(now.toMSecsSinceEpoch() - lastWrite.toMSecsSinceEpoch()) / 60000;
    // Strictly greater: with settleMinutes 5, a gap of exactly 5 whole minutes is not yet settled.
    return wholeMinutes > settleMinutes;
}

QList<ScanEntry> listEntries(const QString& dir, ScanMode mode, logs::OperationLog& log,
                             const common::Timings& timings, const common::CancelFlag& closing) {
    // Follow accepts a final link, so a recordings root that is itself a link still lists.
    const auto folder = platform::Folder::open(dir, platform::Folder::LastLink::Follow);
    return folder ? listEntries(*folder, dir, mode, log, timings, closing) : QList<ScanEntry>();
}

QList<ScanEntry> listEntries(const platform::Folder& folder, const QString& dir, ScanMode mode,
                             logs::OperationLog& log, const common::Timings& timings,
                             const common::CancelFlag& closing) {
    QList<ScanEntry> entries;
    QStringList skipped;
    const platform::FolderListing listing = folder.list();
    // Taken once, so every entry of one listing is judged against the same moment.
    const QDateTime now = timings.now();
    for (const QByteArray& storedName : listing.names) {
        if (closing.raised())
            break;
        const QString name = platform::nameText(storedName);
        // The path is built from the text name, while storedName keeps the exact bytes that the
        // status lookup below needs.
        const ScanEntry entry{name, dir + common::separator + name, storedName};
        if (mode == ScanMode::Folders) {
            // Folders mode makes no status call at all, so plain files at the root come back too.
            if (!name.startsWith(QLatin1Char('.')))
                entries.append(entry);
            continue;
        }
        // Only the type is looked at: opening a pipe or a device could wait for ever. An entry
        // that vanished since it was listed is simply not there any more.
        const auto status = folder.status(storedName);
        // A folder in settled-file mode is dropped without a word, and so is an unsettled file
        // further down.
        if (!status || status->kind == platform::EntryKind::Folder)
            continue;
        if (status->kind == platform::EntryKind::Other)
            skipped.append(shownName(storedName));
        else if (isSettled(status->lastWrite, now, timings.settleMinutes))
            entries.append({entry.name, entry.path, entry.storedName, {status->size, status->lastWrite}});
    }
    if (!skipped.isEmpty())
        log.write(log_texts::fileName, log_texts::notRecordingsSkipped + dir + QStringLiteral(" : ") +
                                           skipped.join(QStringLiteral(", ")));
    // Entries gathered before the read failure are still returned.
    if (!listing.readFailure.isEmpty()) {
        const QString& prefix =
            mode == ScanMode::Folders ? log_texts::folderListFailed : log_texts::fileListFailed;
        log.write(log_texts::fileName, prefix + listing.readFailure);
    }
    return entries;
}

common::Result<QList<ScanEntry>> listSettledFiles(const QString& dir, logs::OperationLog& log,
                                                  const common::Timings& timings,
                                                  const common::CancelFlag& closing) {
    const auto folder = platform::Folder::open(dir, platform::Folder::LastLink::Follow);
    if (!folder)
        return common::failure(dir + QStringLiteral(" : ") + folder.failure());
    return listEntries(*folder, dir, ScanMode::SettledFiles, log, timings, closing);
}

} // namespace recordings
