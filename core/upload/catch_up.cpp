#include "upload/catch_up.h"

#include "log/log_texts.h"
#include "recordings/kept_days.h"
#include "recordings/recording_name.h"
#include "recordings/scanner.h"
#include "recordings/sent_clips.h"
#include "upload/day_upload.h"

#include <algorithm>

namespace upload {

namespace {

struct CatchUpDay {
    QDate day;
    QString folder;
    bool pastRetention = false;
};

// The day folders of the recordings root up to today but the working day: the kept days first,
// then those past retention, each oldest first.
QList<CatchUpDay> catchUpDays(const UploadPassContext& pass) {
    const QDate today = pass.timings.now().date();
    // A retention below one day keeps every folder.
    const QDate firstKept = pass.settings.retentionDays >= 1
                                ? recordings::firstKeptDay(today, pass.settings.retentionDays)
                                : QDate();
    QList<CatchUpDay> days;
    for (const recordings::ScanEntry& entry :
         recordings::listEntries(pass.settings.recordingsRoot, recordings::ScanMode::Folders, pass.log,
                                 pass.timings, pass.closing)) {
        const std::optional<QDate> day = recordings::dayOfFolderName(entry.name);
        if (!day || *day == pass.day || *day > today)
            continue;
        const auto status = platform::fileStatus(platform::nativePath(entry.path));
        if (status && status->kind == platform::EntryKind::Folder)
            days.append({*day, entry.path, firstKept.isValid() && *day < firstKept});
    }
    std::sort(days.begin(), days.end(), [](const CatchUpDay& a, const CatchUpDay& b) {
        return std::tie(a.pastRetention, a.day) < std::tie(b.pastRetention, b.day);
    });
    return days;
}

// True when the day's ledger and record say that every entry of its folder was sent as it is: then
// nothing there is to send. Told without the settle rule's listing; the caller remembers the answer
// while the folder and the ledger stay as they are, so a year of days pays for it once.
bool everyEntrySent(const UploadPassContext& pass, const CatchUpDay& day) {
    const auto folder = platform::Folder::open(day.folder, platform::Folder::LastLink::Follow);
    if (!folder)
        return false;
    const platform::FolderListing listing = folder->list();
    if (!listing.readFailure.isEmpty())
        return false;
    const auto sent = recordings::SentClips::read(pass.paths, day.day, listing.names);
    return sent && std::all_of(listing.names.cbegin(), listing.names.cend(), [&](const QByteArray& name) {
               const auto status = folder->status(name);
               return status && sent->isSent(name, {status->size, status->lastWrite});
           });
}

} // namespace

SentDays::Stamps SentDays::stampsOf(const QString& folder, const QString& ledger) {
    return {platform::fileStamp(platform::nativePath(folder)),
            platform::fileStamp(platform::nativePath(ledger))};
}

bool SentDays::stillSent(const QDate& day, const Stamps& now) const {
    const auto found = m_days.constFind(day);
    return found != m_days.constEnd() && now.folder && *found == now;
}

int catchUpFilesPerPass(const common::Timings& timings) {
    return std::max(1, timings.tickIntervalMs / std::max(1, timings.pacingMs));
}

void catchUp(const UploadPassContext& pass, const std::function<bool()>& workStopped, SentDays& sentDays) {
    SendAllowance allowance{catchUpFilesPerPass(pass.timings), true, workStopped};
    for (const CatchUpDay& day : catchUpDays(pass)) {
        if (pass.closing.raised())
            return;
        // Taken before the listing: a clip or a ledger line that comes meanwhile changes them.
        const SentDays::Stamps stamps = SentDays::stampsOf(day.folder, pass.paths.dayLedger(day.day));
        if (sentDays.stillSent(day.day, stamps)) {
            pass.report.unsent[day.day] = 0;
            continue;
        }
        sentDays.forget(day.day);
        if (everyEntrySent(pass, day)) {
            pass.report.unsent[day.day] = 0;
            sentDays.remember(day.day, stamps);
            continue;
        }
        const auto settled = recordings::listSettledFiles(day.folder, pass.log, pass.timings, pass.closing);
        if (!settled) {
            pass.log.write(log_texts::fileName, log_texts::fileListFailed + settled.failure());
            continue;
        }
        if (settled->isEmpty())
            continue;
        const auto sent = uploadDay(
            pass, day.day,
            [&settled](const recordings::SentClips& sent) {
                QList<DayFile> files;
                for (const recordings::ScanEntry& entry : *settled) {
                    if (!sent.isSent(entry.storedName, entry.stamp))
                        files.append(
                            {recordings::shownName(entry.storedName), entry.storedName, -1, entry.stamp});
                }
                return files;
            },
            allowance);
        if (!sent)
            return;
    }
}

} // namespace upload
