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
// recorder's days cannot make the clips of the last days look old.
QDate firstKeptForUnsent(const QList<std::pair<QDate, QString>>& days, qint32 retentionDays,
                         const QDate& today) {
    QDate newest;
    for (const auto& [day, path] : days)
        if (day <= today && (!newest.isValid() || day > newest))
            newest = day;
    return firstKeptDay(newest.isValid() ? newest : today, retentionDays);
}

Candidates gatherCandidates(const common::WorkSettings& state, const common::HomePaths& paths,
                            logs::OperationLog& log, const common::Timings& timings, bool pastRetentionKnown,
                            const common::CancelFlag& closing) {
    QList<std::pair<QDate, QString>> days;
    for (const ScanEntry& entry : listEntries(state.recordingsRoot, ScanMode::Folders, log, timings, closing))
        if (const std::optional<QDate> day = dayOfFolderName(entry.name))
            days.append({*day, entry.path});
    const QDate firstKept = state.retentionDays >= 1
                                ? firstKeptForUnsent(days, state.retentionDays, timings.now().date())
                                : QDate();
    Candidates candidates;
    for (const auto& [day, path] : days) {
        if (closing.raised())
            break;
        // A day folder that is a link leads out of the root.
        const auto folder = platform::Folder::open(path, platform::Folder::LastLink::Refuse);
        if (!folder)
            continue;
        // Without its ledger nobody can tell which clips the server has: the day is left alone.
        const auto ledger = readDayLedger(paths, day);
        if (!ledger) {
            log.write(log_texts::fileName, log_texts::roomLedgerUnread + ledger.failure());
            continue;
        }
        const bool pastRetention = pastRetentionKnown && firstKept.isValid() && day < firstKept;
        for (ScanEntry& clip : listEntries(*folder, path, ScanMode::SettledFiles, log, timings, closing)) {
            if (isSent(*ledger, clip.storedName))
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

// Deletes the candidates in order until the space is back over the floor. Each folder is opened
// again, refusing a link, and each clip must still be as listed: settled, and the same size.
void deleteUntilOverFloor(const QList<Candidate>& candidates, bool sent, qint64 floorBytes,
                          const common::Timings& timings, const common::CancelFlag& closing, RoomMade& made) {
    std::optional<platform::Folder> folder;
    QString openDir;
    for (const Candidate& candidate : candidates) {
        if (made.freeBytes >= floorBytes || closing.raised())
            return;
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
            !isSettled(status->lastWrite, timings.now(), timings.settleMinutes))
            continue;
        if (!folder->remove(candidate.clip.storedName))
            continue;
        ++made.clips;
        made.bytes += status->size;
        made.freeBytes += status->size;
        if (!sent)
            made.unsentDeleted.append(candidate.clip.path);
    }
}

} // namespace

RoomMade makeRoom(const common::WorkSettings& state, const common::HomePaths& paths, logs::OperationLog& log,
                  const common::Timings& timings, qint64 freeBytes, qint64 floorBytes,
                  bool pastRetentionKnown, const common::CancelFlag& closing) {
    RoomMade made;
    made.freeBytes = freeBytes;
    if (floorBytes <= 0 || freeBytes >= floorBytes)
        return made;
    const Candidates candidates = gatherCandidates(state, paths, log, timings, pastRetentionKnown, closing);
    deleteUntilOverFloor(candidates.sent, true, floorBytes, timings, closing, made);
    deleteUntilOverFloor(candidates.unsentPastRetention, false, floorBytes, timings, closing, made);
    made.stillShort = made.freeBytes < floorBytes;
    return made;
}

} // namespace recordings
