#include "recordings/purge.h"

#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/kept_days.h"
#include "recordings/scanner.h"
#include "recordings/sent_clips.h"

#include <QDate>

namespace recordings {

namespace {

// Deletes inside the open folder only, so a folder swapped for a link cannot redirect a deletion.
void deleteSentClipsIn(const platform::Folder& folder, const QString& dir, const SentClips& sent,
                       logs::OperationLog& log, const common::Timings& timings,
                       const common::CancelFlag& closing) {
    int failed = 0;
    QString firstReason;
    for (const ScanEntry& file : listEntries(folder, dir, ScanMode::SettledFiles, log, timings, closing)) {
        if (closing.raised())
            break;
        if (!sent.isSent(file.storedName, file.stamp))
            continue;
        if (const common::Result<void> removed = folder.remove(file.storedName); !removed && failed++ == 0)
            firstReason = removed.failure();
    }
    // One line per folder and pass, however many files resist: a folder that cannot be cleaned
    // would otherwise add a line per file every few minutes.
    if (failed > 0)
        log.write(log_texts::fileName, log_texts::oldFileDeleteFailed + dir + QStringLiteral(" : ") +
                                           QString::number(failed) + log_texts::countUnit +
                                           QStringLiteral(" : ") + firstReason);
}

// A folder that is a link (a symbolic link, a junction) is left alone and logged: what it points at
// lies outside the recordings root. False when dir is no folder of the root's own (a link, a plain
// file), which is then not to be removed either.
bool deleteSentClips(const QString& dir, const QDate& day, const common::HomePaths& paths,
                     logs::OperationLog& log, const common::Timings& timings,
                     const common::CancelFlag& closing) {
    const auto folder = platform::Folder::open(dir, platform::Folder::LastLink::Refuse);
    if (!folder) {
        if (platform::isSymbolicLink(dir))
            log.write(log_texts::fileName, log_texts::linkedDayFolderKept + dir);
        return false;
    }
    // Without its ledger and record nobody can tell which clips the server has: all of them stay.
    const auto sent = SentClips::read(paths, day, folder->list().names);
    if (!sent) {
        log.write(log_texts::fileName,
                  log_texts::oldFileDeleteFailed + dir + QStringLiteral(" : ") + sent.failure());
        return true;
    }
    deleteSentClipsIn(*folder, dir, *sent, log, timings, closing);
    return true;
}

} // namespace

void purgeOldDays(const common::WorkSettings& state, const common::HomePaths& paths, logs::OperationLog& log,
                  const common::Timings& timings, const common::CancelFlag& closing) {
    if (state.retentionDays < 1)
        return;
    const QDate firstKept = firstKeptDay(timings.now().date(), state.retentionDays);
    for (const ScanEntry& folder :
         listEntries(state.recordingsRoot, ScanMode::Folders, log, timings, closing)) {
        if (closing.raised())
            return;
        // Eight digits naming a real date: "20261340" looks like a day but is none, and stays.
        const std::optional<QDate> day = dayOfFolderName(folder.name);
        if (!day || *day >= firstKept)
            continue;
        // Removing a junction would remove the link itself, which the root's owner made.
        if (!deleteSentClips(folder.path, *day, paths, log, timings, closing))
            continue;
        // A folder still holding a clip not sent or a file being written stays until a later pass.
        const common::Result<bool> removed = platform::removeFolderIfEmpty(folder.path);
        if (!removed)
            log.write(log_texts::fileName, log_texts::oldFolderDeleteFailed + folder.path +
                                               QStringLiteral(" : ") + removed.failure());
    }
}

} // namespace recordings
