#include "recordings/room_for_recorder.h"

#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/kept_days.h"
#include "recordings/scanner.h"
#include "recordings/sent_clips.h"

#include <algorithm>

namespace recordings {

namespace {

struct Candidate {
    QDate day;
    QString dir;
    ScanEntry clip;
};

// The settled clips the floor may take, clips the server has first, each kind oldest day and oldest
// write first.
struct Candidates {
    QList<Candidate> sent;
    QList<Candidate> unsentPastRetention;
};

// The oldest day whose clips never sent stay whatever the disk needs. Retention counts back from
// today, or from the newest day folder when that lies before today: a clock running ahead of the
// recorder's days cannot make the clips of the last days look old. A folder dated after the clock
// was last trusted is no day worked: a recorder whose clock ran a year ahead made it.
QDate firstKeptForUnsent(const QList<std::pair<QDate, QString>>& days, qint32 retentionDays,
                         const QDate& today, const QDate& lastTrustedDay) {
    QDate newest;
    for (const auto& [day, path] : days)
        if (day <= today && (!lastTrustedDay.isValid() || day <= lastTrustedDay) &&
            (!newest.isValid() || day > newest))
            newest = day;
    return firstKeptDay(newest.isValid() ? newest : today, retentionDays);
}

Candidates gatherCandidates(const common::WorkSettings& state, const common::HomePaths& paths,
                            logs::OperationLog& log, const common::Timings& timings,
                            const RetentionClock& retention, const common::CancelFlag& closing) {
    QList<std::pair<QDate, QString>> days;
    for (const ScanEntry& entry : listEntries(state.recordingsRoot, ScanMode::Folders, log, timings, closing))
        if (const std::optional<QDate> day = dayOfFolderName(entry.name))
            days.append({*day, entry.path});
    const QDate firstKept =
        state.retentionDays >= 1
            ? firstKeptForUnsent(days, state.retentionDays, timings.now().date(), retention.lastTrustedDay)
            : QDate();
    Candidates candidates;
    for (const auto& [day, path] : days) {
        if (closing.raised())
            break;
        // A day folder that is a link leads out of the root.
        const auto folder = platform::Folder::open(path, platform::Folder::LastLink::Refuse);
        if (!folder)
            continue;
        // Without its ledger and record nobody can tell which clips the server has: the day stays.
        const auto sent = SentClips::read(paths, day, folder->list().names);
        if (!sent) {
            log.write(log_texts::fileName, log_texts::roomLedgerUnread + sent.failure());
            continue;
        }
        const bool pastRetention = retention.known && firstKept.isValid() && day < firstKept;
        for (ScanEntry& clip : listEntries(*folder, path, ScanMode::SettledFiles, log, timings, closing)) {
            if (sent->isSent(clip.storedName, clip.stamp))
                candidates.sent.append({day, path, std::move(clip)});
            else if (pastRetention)
                candidates.unsentPastRetention.append({day, path, std::move(clip)});
        }
    }
    const auto oldestFirst = [](const Candidate& a, const Candidate& b) {
        return std::tie(a.day, a.clip.stamp.lastWrite) < std::tie(b.day, b.clip.stamp.lastWrite);
    };
    std::stable_sort(candidates.sent.begin(), candidates.sent.end(), oldestFirst);
    std::stable_sort(candidates.unsentPastRetention.begin(), candidates.unsentPastRetention.end(),
                     oldestFirst);
    return candidates;
}

// What one deletion pass works with.
struct Deletion {
    const common::Timings& timings;
    logs::OperationLog& log;
    const FreeSpace& freeSpace;
    QString root;
    qint64 floorBytes = 0;
    const common::CancelFlag& closing;
};

// True while the volume holding path is under the floor. One that cannot tell its free space is not
// short: nothing goes on a guess.
bool isShort(const Deletion& deletion, const QString& path) {
    const std::optional<qint64> free = deletion.freeSpace(path);
    return free && *free < deletion.floorBytes;
}

// Deletes the candidates in order until the space is back over the floor. Each folder is opened
// again, refusing a link, and each clip must still be as listed: settled, and the same size. A clip
// goes only while the volume of its own folder is short, measured before and after each deletion.
void deleteUntilOverFloor(const QList<Candidate>& candidates, bool sent, const Deletion& deletion,
                          RoomMade& made) {
    std::optional<platform::Folder> folder;
    QString openDir;
    for (const Candidate& candidate : candidates) {
        if (made.freeBytes >= deletion.floorBytes || made.logUnwritable || deletion.closing.raised())
            return;
        if (!isShort(deletion, candidate.dir))
            continue;
        if (candidate.dir != openDir) {
            openDir = candidate.dir;
            auto opened = platform::Folder::open(candidate.dir, platform::Folder::LastLink::Refuse);
            folder.reset();
            if (opened)
                folder.emplace(std::move(opened.value()));
        }
        if (!folder)
            continue;
        const auto status = folder->status(candidate.clip.storedName);
        if (!status || status->kind != platform::EntryKind::File ||
            status->size != candidate.clip.stamp.size ||
            !isSettled(status->lastWrite, deletion.timings.now(), deletion.timings.settleMinutes))
            continue;
        // Told before it happens, on disk: a crash or a full log folder must not leave a clip the
        // server never had gone without a word.
        if (!sent && !deletion.log.writeSynced(log_texts::fileName,
                                               log_texts::unsentDeletedForRoom + candidate.clip.path)) {
            made.logUnwritable = true;
            return;
        }
        if (!folder->remove(candidate.clip.storedName))
            continue;
        ++made.clips;
        made.bytes += status->size;
        if (!sent)
            ++made.unsentClips;
        if (const std::optional<qint64> free = deletion.freeSpace(deletion.root))
            made.freeBytes = *free;
    }
}

} // namespace

RoomMade makeRoom(const common::WorkSettings& state, const common::HomePaths& paths, logs::OperationLog& log,
                  const common::Timings& timings, const FreeSpace& freeSpace, qint64 freeBytes,
                  qint64 floorBytes, const RetentionClock& retention, const common::CancelFlag& closing) {
    RoomMade made;
    made.freeBytes = freeBytes;
    if (floorBytes <= 0 || freeBytes >= floorBytes)
        return made;
    const Candidates candidates = gatherCandidates(state, paths, log, timings, retention, closing);
    const Deletion deletion{timings, log, freeSpace, state.recordingsRoot, floorBytes, closing};
    deleteUntilOverFloor(candidates.sent, true, deletion, made);
    deleteUntilOverFloor(candidates.unsentPastRetention, false, deletion, made);
    made.freedBytes = made.freeBytes - freeBytes;
    made.stillShort = made.freeBytes < floorBytes;
    return made;
}

} // namespace recordings
