#pragma once

#include "common/history.h"
#include "common/timings.h"
#include "common/workstation_state.h"
#include "log/operation_log.h"
#include "upload/pass_report.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace cycle {

// What the operator walking past needs to see of unattended work.
struct WorkStatus {
    std::optional<int> unsent; // recordings still to send, as of the last work pass
    QDateTime lastUpload;      // invalid before the first upload got through
    QDateTime lastFailureAt;   // invalid while no upload has failed
    QString lastFailure;
    bool failing = false;          // the last upload of the running or last pass failed
    bool ledgerUnwritable = false; // the last attempt to save a day ledger failed: nothing goes out
};

// The account given after each pass. Failed uploads go to the history pane after every work pass
// that had them, and to the operation log only when their reason changed or an hour passed since
// it was last logged, so a week-long outage leaves lines by the hour, not by the pass. Recordings
// that the next day's purge will delete unsent are told in both every work pass.
class PassAccount {
public:
    PassAccount(logs::OperationLog& log, common::History& history, const common::Timings& timings)
        : m_log(log), m_history(history), m_timings(timings) {}

    void afterWorkPass(const upload::PassReport& report, const common::WorkstationState& state);
    // After each upload of any pass: the last upload and failure change at once. The count still
    // to send changes only after a work pass, the one kind of pass that goes through every kept day.
    void noteUploads(const upload::PassReport& report);
    void setLedgerWritable(bool writable) { m_status.ledgerUnwritable = !writable; }

    const WorkStatus& status() const { return m_status; }

private:
    void reportFailures(const upload::PassReport& report);
    void reportRecordingsAtRisk(const upload::PassReport& report, const common::WorkstationState& state);

    logs::OperationLog& m_log;
    common::History& m_history;
    const common::Timings& m_timings;
    WorkStatus m_status;
    QString m_lastLoggedFailure;
    QDateTime m_lastFailureLoggedAt;
};

} // namespace cycle
