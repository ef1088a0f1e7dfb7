#pragma once

#include "common/history.h"
#include "common/timings.h"
#include "common/workstation_state.h"
#include "http/http_client.h"
#include "log/home_paths.h"
#include "log/operation_log.h"
#include "recordings/upload_list_model.h"
#include "upload/pass_report.h"

#include <QDate>

#include <functional>

namespace upload {

// What one upload pass works with and reports to.
struct UploadPassContext {
    const common::WorkstationState& state;
    const logs::HomePaths& paths;
    QDate day; // the working day, whose recordings the list shows
    recordings::UploadListModel& list;
    logs::OperationLog& log;
    common::History& history;
    const common::Timings& timings;
    http::HttpClient& client;
    PassReport& report;
    std::function<bool()> cancelled;                     // the program is closing
    std::function<void(int row, int rows)> passProgress; // before each upload of a row
    http::ProgressFunction fileProgress;                 // while a file goes out
    std::function<void(bool writable)> ledgerWritable;   // after each attempt to save the ledger
    std::function<void()> uploadDone;                    // after each upload, sent or failed
};

// Sends every row not marked sent, one at a time and a pacing interval apart. Each success is marked
// in its row, saved to the day ledger at once and shown in the history pane; a failure puts its
// reason in the row's message. A ledger that cannot be read is never overwritten; one that cannot
// be written keeps the pass from sending anything, and when it fails during the pass, it ends the
// pass with that failure.
common::Result<void> uploadPending(const UploadPassContext& pass);

} // namespace upload
