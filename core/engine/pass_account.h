#pragma once

#include "common/history.h"
#include "common/timings.h"
#include "common/work_settings.h"
#include "engine/clock_witness.h"
#include "log/operation_log.h"
#include "log/repeated_failure.h"
#include "recordings/room_for_recorder.h"
#include "upload/pass_report.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace engine {

// Uploads since the program started.
struct UploadTotals {
    qint64 uploads = 0; // got through and recorded
    qint64 failures = 0;
    qint64 bytes = 0; // of the clip files that got through
};

// Clips deleted to keep the free-space floor since the program started.
struct RoomTotals {
    qint64 clips = 0;
    qint64 unsentClips = 0; // of those, clips the server never got
    qint64 bytes = 0;
};

// What the operator walking past, and the fleet's monitoring, need to see of unattended work.
struct WorkStatus {
    std::optional<int> unsent; // clips still to send, as of the last work pass
    std::optional<int> atRisk; // of those, the ones on the oldest day kept, past retention tomorrow
    std::optional<int> keptPastRetention; // of those, the ones on days past retention, kept until sent
    QDateTime oldestUnsentLastWrite;      // of the oldest clip still to send; invalid when none is
    QDateTime lastUpload;                 // invalid before the first upload got through
    QDateTime lastFailureAt;              // invalid while no upload has failed
    QString lastFailure;
    QDateTime lastWorkPassEnd;     // invalid before the first work pass ended
    bool failing = false;          // the last upload of the running or last pass failed
    bool ledgerUnwritable = false; // the last attempt to save a day ledger failed: nothing goes out
    bool clockInDoubt = false;     // nothing is deleted by age
    bool roomShort = false;        // the recordings volume is under its floor with nothing left to delete
    QString startFailure;          // why the last start of work failed; empty once work started
    QDateTime nextStartTry;        // when the automatic start tries again; invalid when it does not
    QDateTime nextUploadTry;       // when the next pass comes after failing ones; invalid when not waiting
    RoomTotals room;
    UploadTotals totals; // the pass in flight included
};

// The account given after each pass. Failed uploads go to the history pane after every work pass
// that had them, and to the operation log only when their reason changed or an hour passed since
// it was last logged, so a week-long outage leaves lines by the hour, not by the pass. A day past
// retention that keeps clips not sent is told in both once; deletions for room, every pass that made
// some, and a clock in doubt, when it comes.
class PassAccount {
public:
    PassAccount(logs::OperationLog& log, common::History& history, const common::Timings& timings)
        : m_log(log), m_history(history), m_timings(timings) {}

    // Before a pass of any kind starts: the totals go on from what the passes before it did.
    void startPass();
    void afterWorkPass(const upload::PassReport& report, const common::WorkSettings& state);
    // After each upload of any pass: the last upload and failure change at once. The count still
    // to send changes only after a work pass, the one kind of pass that goes through every kept day.
    void noteUploads(const upload::PassReport& report);
    void setLedgerWritable(bool writable) { m_status.ledgerUnwritable = !writable; }
    void noteStartFailure(const QString& reason) { m_status.startFailure = reason; }
    void noteNextStartTry(const QDateTime& at) { m_status.nextStartTry = at; }
    void noteNextUploadTry(const QDateTime& at) { m_status.nextUploadTry = at; }
    // At the start of a work pass, before anything is deleted.
    void noteClock(const ClockVerdict& verdict);
    void noteRoom(const recordings::RoomMade& made, qint64 floorBytes);
    // The free space of the recordings volume could not be told: root names it.
    void noteFreeSpaceUnknown(const QString& root);

    const WorkStatus& status() const { return m_status; }

private:
    void reportFailures(const upload::PassReport& report);
    void countClipsAtRisk(const upload::PassReport& report, const common::WorkSettings& state);
    void reportKeptPastRetention(const QMap<QDate, int>& kept);

    logs::OperationLog& m_log;
    common::History& m_history;
    const common::Timings& m_timings;
    WorkStatus m_status;
    UploadTotals m_beforePass; // the totals when the pass in flight started
    logs::RepeatedFailure m_failureLog;
    logs::RepeatedFailure m_roomLog;
    QSet<QDate> m_keptDaysTold; // days past retention whose kept clips were told
};

} // namespace engine
