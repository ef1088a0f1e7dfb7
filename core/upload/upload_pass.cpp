#include "upload/upload_pass.h"

#include "common/date_texts.h"
#include "common/text.h"
#include "log/log_texts.h"
#include "recordings/recordings_texts.h"
#include "recordings/upload_list.h"
#include "upload/damaged_clip.h"
#include "upload/day_ledger.h"
#include "upload/paced_wait.h"
#include "upload/upload_file.h"
#include "upload/upload_texts.h"

namespace upload {

namespace {

// Logs a failure of the pass and tells the operator, since it stops uploads.
void reportFailure(const UploadPassContext& pass, const QString& historyText, const QString& failure) {
    pass.log.WriteLog(log_texts::fileName, log_texts::listUpdateFailed + failure);
    pass.history.report(historyText + failure);
}

// Sends the rows flagged "N" and records each success. A record that cannot be saved ends the pass:
// no further upload goes out whose success cannot be recorded.
void sendFlaggedRows(const UploadPassContext& pass, DayLedger& ledger) {
    const int rows = pass.list.rowCount();
    for (int index = 0; index < rows && index < pass.list.rowCount() && !pass.cancelled(); ++index) {
        if (common::trimText(pass.list.row(index).uploadYN) != recordings_texts::flagNotSent)
            continue;
        PacedWait(pass.timings.pacingMs);
        if (pass.passProgress)
            pass.passProgress(index + 1, rows);
        if (pass.cancelled())
            break;
        const QString name = common::trimText(pass.list.row(index).fileName);
        const QString path = recordings::recordingPath(pass.state, pass.day, name);
        const auto boxes = CheckClipBoxes(path);
        if (!UploadFile(path, pass.state.CCTV_BaseURL, pass.client, pass.timings.now(), pass.fileProgress))
            continue;
        // Saved after every upload: a crash costs at most the one file in flight. The row shows "Y"
        // only once that record is on disk.
        if (const auto recorded = ledger.record(name); !recorded) {
            reportFailure(pass, upload_texts::ledgerNotSaved, recorded.failure());
            return;
        }
        pass.list.markUploaded(index);
        if (!boxes)
            FlagDamagedClip(pass.list, index, path, boxes.failure(), pass.log);
        pass.history.add(common::historyTimeText(pass.timings.now()) + QLatin1Char(' ') + name +
                         upload_texts::uploadedSuffix);
    }
}

} // namespace

void UploadPending(const UploadPassContext& pass) {
    if (pass.list.rowCount() == 0)
        return;
    DayLedger ledger(pass.paths.dayLedger(pass.day), pass.ledgerWritable);
    if (const auto loaded = ledger.load(); !loaded) {
        reportFailure(pass, upload_texts::ledgerNotRead, loaded.failure());
        return;
    }
    // Known before the first byte goes out: nothing is sent whose record could not be kept.
    if (const auto probed = ledger.probe(); !probed) {
        reportFailure(pass, upload_texts::ledgerNotSaved, probed.failure());
        return;
    }
    sendFlaggedRows(pass, ledger);
}

} // namespace upload
