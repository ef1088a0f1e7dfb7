#pragma once

#include "common/cancel_flag.h"
#include "common/history.h"
#include "common/home_paths.h"
#include "common/timings.h"
#include "common/work_settings.h"
#include "http/http_client.h"
#include "log/operation_log.h"
#include "recordings/listed_clip.h"
#include "upload/clip_outcome.h"
#include "upload/pass_report.h"

#include <QDate>

namespace upload {

// What a pass tells as it goes, on the thread it runs on.
class PassEvents {
public:
    // Before the upload of the row-th of the working day's rows clips.
    virtual void aboutToSend(int row, int rows) = 0;
    // While a clip goes out.
    virtual void sending(qint64 sent, qint64 total) = 0;
    // After each clip the pass took up.
    virtual void clipDone(const ClipOutcome& outcome) = 0;
    // After each attempt to save a ledger.
    virtual void ledgerSaveTried(bool saved) = 0;

protected:
    ~PassEvents() = default;
};

// What one upload pass works with and reports to.
struct UploadPassContext {
    const common::WorkSettings& settings;
    QString baseUrl; // the storage server's
    const common::HomePaths& paths;
    QDate day; // the working day
    logs::OperationLog& log;
    common::History& history;
    const common::Timings& timings;
    http::HttpClient& client;
    const common::CancelFlag& closing; // raised, the pass ends before its next clip
    PassEvents& events;
    PassReport& report;
};

// Sends every clip of the working day not sent yet, one at a time and a pacing interval apart. Each
// success is saved to the day ledger at once and shown in the history pane; every clip taken up has
// its outcome. A ledger that cannot be read is never overwritten; one that cannot be written keeps the
// pass from sending anything, and when it fails during the pass, it ends the pass with that failure.
common::Result<void> uploadPending(const UploadPassContext& pass, const recordings::ListedClips& clips);

} // namespace upload
