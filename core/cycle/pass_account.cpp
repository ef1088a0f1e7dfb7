#include "cycle/pass_account.h"

#include "common/date_texts.h"
#include "cycle/cycle_texts.h"
#include "log/log_texts.h"
#include "recordings/kept_days.h"

namespace cycle {

namespace {

constexpr qint64 failureLogIntervalSeconds = 60 * 60;

} // namespace

void PassAccount::afterWorkPass(const upload::PassReport& report, const common::WorkstationState& state) {
    noteUploads(report);
    m_status.unsent = report.unsentTotal();
    reportFailures(report);
    reportRecordingsAtRisk(report, state);
}

void PassAccount::noteUploads(const upload::PassReport& report) {
    if (report.lastUpload.isValid())
        m_status.lastUpload = report.lastUpload;
    m_status.failing = report.failures > 0;
    if (report.failures > 0) {
        m_status.lastFailureAt = report.lastFailureAt;
        m_status.lastFailure = report.lastFailure;
    }
}

void PassAccount::reportFailures(const upload::PassReport& report) {
    if (report.failures == 0)
        return;
    const QString message = cycle_texts::uploadsFailed.arg(report.failures) + report.lastFailure;
    m_history.report(message);
    const QDateTime now = m_timings.now();
    // The clock may also have been set back: a span that is not a forward hour logs again.
    const bool hourPassed = !m_lastFailureLoggedAt.isValid() ||
                            qAbs(m_lastFailureLoggedAt.secsTo(now)) >= failureLogIntervalSeconds;
    if (report.lastFailure == m_lastLoggedFailure && !hourPassed)
        return;
    m_log.write(log_texts::fileName, message);
    m_lastLoggedFailure = report.lastFailure;
    m_lastFailureLoggedAt = now;
}

void PassAccount::reportRecordingsAtRisk(const upload::PassReport& report,
                                         const common::WorkstationState& state) {
    if (state.retentionDays < 1)
        return;
    // Tomorrow's purge deletes the oldest day kept today.
    const QDate day = recordings::firstKeptDay(m_timings.now().date(), state.retentionDays);
    const int unsent = report.unsent.value(day);
    if (unsent == 0)
        return;
    const QString message = cycle_texts::recordingsAtRisk.arg(unsent) + common::dateColumnText(day);
    m_history.report(message);
    m_log.write(log_texts::fileName, message);
}

} // namespace cycle
