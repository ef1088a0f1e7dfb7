/*
 * Turns each upload pass report into the station's work status and into history and log lines.
 * startPass marks the running totals at the start of a pass. noteUploads, called after each
 * upload, adds the report's counts since the start of the pass to that mark, so a report given
 * again is not counted twice. afterWorkPass then sets the unsent count and the end time, and tells
 * of failures and of recordings due for deletion.
 */
#include "cycle/pass_account.h"

#include "common/date_texts.h"
#include "cycle/cycle_texts.h"
#include "log/log_texts.h"
#include "recordings/kept_days.h"

namespace cycle {

void PassAccount::startPass() {
    m_beforePass = m_status.totals;
}

void PassAccount::afterWorkPass(const upload::PassReport& report, const common::WorkstationState& state) {
    noteUploads(report);
    m_status.unsent = report.unsentTotal();
    m_status.lastWorkPassEnd = m_timings.now();
    reportFailures(report);
    reportRecordingsAtRisk(report, state);
}

void PassAccount::noteUploads(const upload::PassReport& report) {
    if (report.lastUpload.isValid())
        m_status.lastUpload = report.lastUpload;
    // failing follows this report only. A pass whose uploads all succeed clears it, while the last
    // failure time and text stay.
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
    const QString message = cycle_texts::uploadsFailed.arg(report.failures) + report.lastFailure;
    m_history.report(message);
    if (m_failureLog.shouldLog(report.lastFailure, m_timings.now()))
        m_log.write(log_texts::fileName, message);
}

void PassAccount::reportRecordingsAtRisk(const upload::PassReport& report,
                                         const common::WorkstationState& state) {
    // A retention below one day purges nothing.
    m_status.atRisk = 0;
    if (state.retentionDays < 1)
        return;
    // Tomorrow's purge deletes the oldest day kept today.
    const QDate day = recordings::firstKeptDay(m_timings.now().date(), state.retentionDays);
    // A day missing from report.unsent counts as zero, and atRisk was reset above, so an earlier
    // count never lingers.
    const int unsent = report.unsent.value(day);
    m_status.atRisk = unsent;
    if (unsent == 0)
        return;
    const QString message = cycle_texts::recordingsAtRisk.arg(unsent) + common::dateColumnText(day);
    m_history.report(message);
    m_log.write(log_texts::fileName, message);
}

} // namespace cycle
