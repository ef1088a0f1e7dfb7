/*
 * Keeps the work status and tells pass outcomes to the history pane and the operation log.
 * startPass snapshots the totals, and noteUploads, called after every upload, sets them to that
 * snapshot plus the pass report's counts, which run from the pass's start. afterWorkPass then
 * records the unsent count, tells failures, and counts clips on the oldest kept day and on days
 * past retention. Two RepeatedFailure gates hold back repeated log lines: one for upload failures,
 * one for room messages.
 */
#include "engine/pass_account.h"

#include "common/date_texts.h"
#include "engine/engine_texts.h"
#include "log/log_texts.h"
#include "recordings/kept_days.h"

namespace engine {

void PassAccount::startPass() {
    // Must run before the pass's first noteUploads: otherwise the report's counts would be added
    // onto totals that already hold this pass's earlier counts.
    m_beforePass = m_status.totals;
}

void PassAccount::afterWorkPass(const upload::PassReport& report, const common::WorkSettings& state) {
    noteUploads(report);
    m_status.unsent = report.unsentTotal();
    m_status.lastWorkPassEnd = m_timings.now();
    reportFailures(report);
    countClipsAtRisk(report, state);
    m_status.oldestUnsentLastWrite = report.oldestUnsentLastWrite;
}

void PassAccount::noteUploads(const upload::PassReport& report) {
    if (report.lastUpload.isValid())
        m_status.lastUpload = report.lastUpload;
    m_status.failing = report.failures > 0;
    if (report.failures > 0) {
        m_status.lastFailureAt = report.lastFailureAt;
        m_status.lastFailure = report.lastFailure;
    }
    // The report counts from the start of its pass, and is given again after each upload.
    m_status.totals = {m_beforePass.uploads + report.uploads, m_beforePass.failures + report.failures,
                       m_beforePass.bytes + report.bytesUploaded};
}

void PassAccount::reportFailures(const upload::PassReport& report) {
    if (report.failures == 0)
        return;
    const QString message = engine_texts::uploadsFailed.arg(report.failures) + report.lastFailure;
    m_history.report(message);
    // The history gets the message every time; the log gets it only when shouldLog lets this
    // reason through.
    if (m_failureLog.shouldLog(report.lastFailure, m_timings.now()))
        m_log.write(log_texts::fileName, message);
}

void PassAccount::countClipsAtRisk(const upload::PassReport& report, const common::WorkSettings& state) {
    m_status.atRisk = 0;
    m_status.keptPastRetention = 0;
    // A retention below one day keeps every day.
    if (state.retentionDays < 1) {
        reportKeptPastRetention({});
        return;
    }
    const QDate firstKept = recordings::firstKeptDay(m_timings.now().date(), state.retentionDays);
    // Example: with retention 7, firstKeptDay names the oldest day kept, and its unsent count
    // becomes atRisk; value() gives 0 when the report has no entry for it.
    m_status.atRisk = report.unsent.value(firstKept);
    QMap<QDate, int> kept;
    // QMap runs in date order, so the loop stops at the first day not before firstKept; days with
    // zero unsent are left out.
    for (auto day = report.unsent.constBegin(); day != report.unsent.constEnd() && day.key() < firstKept;
         ++day)
        if (day.value() > 0)
            kept.insert(day.key(), day.value());
    // keptPastRetention was set to 0 above, so dereferencing it is valid; days with 3 and 2 unsent
    // give 5.
    for (const int count : std::as_const(kept))
        *m_status.keptPastRetention += count;
    reportKeptPastRetention(kept);
}

void PassAccount::reportKeptPastRetention(const QMap<QDate, int>& kept) {
    // Collects this call's days; a day already in m_keptDaysTold is skipped, so each day is told
    // once for as long as it keeps clips.
    QSet<QDate> told;
    for (auto day = kept.constBegin(); day != kept.constEnd(); ++day) {
        told.insert(day.key());
        if (m_keptDaysTold.contains(day.key()))
            continue;
        const QString message =
            engine_texts::keptPastRetention.arg(common::dateColumnText(day.key())).arg(day.value());
        m_history.report(message);
        m_log.write(log_texts::fileName, message);
    }
    // A day that gets everything sent is told again should it ever keep clips once more.
    m_keptDaysTold = told;
}

void PassAccount::noteClock(const ClockVerdict& verdict) {
    // The flag follows every verdict; the message goes out only when the verdict brings news.
    m_status.clockInDoubt = verdict.inDoubt;
    if (verdict.news.isEmpty())
        return;
    const QString message = engine_texts::clockInDoubt + verdict.news;
    m_history.report(message);
    m_log.write(log_texts::fileName, message);
}

void PassAccount::noteRoom(const recordings::RoomMade& made, qint64 floorBytes) {
    m_status.roomShort = made.stillShort;
    if (made.clips > 0) {
        const QString message = engine_texts::roomMade.arg(made.clips).arg(made.bytes).arg(made.freedBytes);
        m_history.report(message);
        m_log.write(log_texts::fileName, message);
        m_status.room.clips += made.clips;
        m_status.room.unsentClips += made.unsentClips;
        m_status.room.bytes += made.bytes;
    }
    if (made.logUnwritable)
        m_history.report(engine_texts::roomUnsentKeptUnlogged);
    if (!made.stillShort)
        return;
    // Integer division shows whole megabytes: 1,572,864 free bytes reads as 1.
    constexpr qint64 mebibyte = 1024 * 1024;
    const QString message = engine_texts::roomShort.arg(made.freeBytes / mebibyte).arg(floorBytes / mebibyte);
    // Every pass until someone makes room, in the history; by the hour in the log.
    m_history.report(message);
    // The key is the fixed text, not the message, so a change in free space alone does not make a
    // new log line.
    if (m_roomLog.shouldLog(engine_texts::roomShort, m_timings.now()))
        m_log.write(log_texts::fileName, message);
}

void PassAccount::noteFreeSpaceUnknown(const QString& root) {
    // Shares m_roomLog with the room-short line but is keyed by the root, so the two lines are
    // gated separately.
    if (m_roomLog.shouldLog(log_texts::freeSpaceUnknown + root, m_timings.now()))
        m_log.write(log_texts::fileName, log_texts::freeSpaceUnknown + root);
}

} // namespace engine
