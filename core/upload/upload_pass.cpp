#include "upload/upload_pass.h"

#include "common/date_texts.h"
#include "common/text.h"
#include "log/line_list_file.h"
#include "log/log_texts.h"
#include "recordings/recording_name.h"
#include "recordings/recordings_texts.h"
#include "recordings/upload_list.h"
#include "upload/paced_wait.h"
#include "upload/upload_file.h"
#include "upload/upload_texts.h"

#include <QFileInfo>

namespace upload {

namespace {

// Logs a failure of the pass and tells the operator, since it stops uploads.
void reportFailure(const UploadPassContext& pass, const QString& historyText, const QString& failure) {
    pass.log.WriteLog(log_texts::fileName, log_texts::listUpdateFailed + failure);
    pass.history.report(historyText + failure);
}

// Sends the rows flagged "N" and records each success; false when the ledger could not be saved,
// which ends the pass: no upload goes out whose success cannot be recorded.
bool sendFlaggedRows(const UploadPassContext& pass, logs::LineListFile& ledger, const QString& ledgerPath) {
    const int rows = pass.list.rowCount();
    for (int index = 0; index < rows && index < pass.list.rowCount() && !pass.cancelled(); ++index) {
        if (common::trimText(pass.list.row(index).uploadYN) != recordings_texts::flagNotSent)
            continue;
        PacedWait(pass.timings.pacingMs);
        if (pass.passProgress)
            pass.passProgress(index + 1, rows);
        if (pass.cancelled())
            break;
        const recordings::UploadRow row = pass.list.row(index);
        const QString name = common::trimText(row.fileName);
        if (!UploadFile(recordings::recordingFile(pass.state, pass.day, row), pass.state.CCTV_BaseURL,
                        pass.client, pass.timings.now(), pass.fileProgress))
            continue;
        const QString recordedName = recordings::ledgerName(row.nameOnDisk());
        if (recordings::needsEscapedRecord(row.nameOnDisk()))
            pass.log.WriteLog(log_texts::fileName, log_texts::escapedNameSent + recordedName);
        ledger.setValue(recordedName, QStringLiteral("1"));
        // Saved after every upload: a crash costs at most the one file in flight. The row shows "Y"
        // only once that record is on disk.
        if (const auto saved = ledger.save(ledgerPath); !saved) {
            reportFailure(pass, upload_texts::ledgerNotSaved, saved.failure());
            return false;
        }
        pass.list.markUploaded(index);
        pass.history.add(common::historyTimeText(pass.timings.now()) + QLatin1Char(' ') + name +
                         upload_texts::uploadedSuffix);
    }
    return true;
}

} // namespace

void UploadPending(const UploadPassContext& pass) {
    if (pass.list.rowCount() == 0)
        return;
    const QString ledgerPath = pass.paths.dayLedger(pass.day);
    logs::LineListFile ledger;
    if (QFileInfo::exists(ledgerPath)) {
        if (const auto loaded = ledger.load(ledgerPath); !loaded) {
            reportFailure(pass, upload_texts::ledgerNotRead, loaded.failure());
            return;
        }
    }

    if (sendFlaggedRows(pass, ledger, ledgerPath) && !QFileInfo::exists(ledgerPath)) {
        // A pass with rows leaves a ledger behind even when nothing was sent.
        if (const auto saved = ledger.save(ledgerPath); !saved)
            reportFailure(pass, upload_texts::ledgerNotSaved, saved.failure());
    }
}

} // namespace upload
