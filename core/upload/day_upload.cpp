#include "upload/day_upload.h"

#include "common/date_texts.h"
#include "common/text.h"
#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/recording_name.h"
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
    pass.log.write(log_texts::fileName, log_texts::listUpdateFailed + failure);
    pass.history.report(historyText + failure);
}

// The one place an upload that did not get through shows: in the pass's account and, for a
// recording the list shows, in its row's message.
void noteFailure(const UploadPassContext& pass, const DayFile& file, const QString& reason) {
    ++pass.report.failures;
    pass.report.lastFailure = reason;
    pass.report.lastFailureAt = pass.timings.now();
    if (file.row >= 0)
        pass.list.setMessage(file.row, upload_texts::sendFailed + reason);
    if (pass.uploadDone)
        pass.uploadDone();
}

// "hh:mm:ss NAME업로드"; a day the list does not show goes in front of the name.
QString uploadLine(const UploadPassContext& pass, const QDate& day, const DayFile& file) {
    QString line = common::historyTimeText(pass.timings.now()) + QLatin1Char(' ');
    if (file.row < 0)
        line += QLatin1Char('[') + common::dateColumnText(day) + QStringLiteral("] ");
    return line + file.name + upload_texts::uploadedSuffix;
}

// A row is sent while it is not marked sent; the operator may mark it during the pass's waits.
bool stillWanted(const UploadPassContext& pass, const DayFile& file) {
    return file.row < 0 || (file.row < pass.list.rowCount() && !pass.list.row(file.row).sent);
}

// A ledger that cannot be written ends the pass.
common::Failure ledgerNotSaved(const UploadPassContext& pass, const QString& failure) {
    reportFailure(pass, upload_texts::ledgerNotSaved, failure);
    return common::failure(failure);
}

bool mayGoOn(const UploadPassContext& pass, const SendAllowance& allowance) {
    return !pass.cancelled() && allowance.files > 0 && !(allowance.endsOnStop && allowance.workStopped());
}

} // namespace

common::Result<void> uploadDay(const UploadPassContext& pass, const QDate& day, const FileSelection& select,
                               SendAllowance& allowance) {
    DayLedger ledger(pass.paths.dayLedger(day), pass.ledgerWritable);
    if (const auto loaded = ledger.load(); !loaded) {
        reportFailure(pass, upload_texts::ledgerNotRead, loaded.failure());
        return {};
    }

    const QList<DayFile> files = select(ledger.lines());
    // Known before the first byte goes out: nothing is sent whose record could not be kept. A day
    // with recordings to send leaves a ledger behind even when nothing is sent.
    if (!files.isEmpty()) {
        if (const auto probed = ledger.probe(); !probed) {
            return ledgerNotSaved(pass, probed.failure());
        }
    }
    QList<bool> sent(files.size(), false);
    const int rows = pass.list.rowCount();
    for (qsizetype index = 0; index < files.size() && mayGoOn(pass, allowance); ++index) {
        const DayFile& file = files.at(index);
        if (!stillWanted(pass, file))
            continue;
        --allowance.files;
        pacedWait(pass.timings.pacingMs);
        if (file.row >= 0 && pass.passProgress)
            pass.passProgress(file.row + 1, rows);
        if (pass.cancelled())
            break;
        const QByteArray path = recordings::recordingFile(pass.state, day, file.nameOnDisk);
        const auto boxes = checkClipBoxes(path);
        const auto uploaded = uploadFile(path, pass.state.baseUrl, pass.client, pass.timings.now(),
                                         pass.fileProgress, {pass.timings.settleMinutes, file.listed});
        if (!uploaded) {
            noteFailure(pass, file, uploaded.failure());
            continue;
        }
        if (uploaded->outcome == SendOutcome::NotSettled) {
            if (file.row >= 0)
                pass.list.setMessage(file.row, upload_texts::stillRecording);
            continue;
        }
        // Saved after every upload: a crash costs at most the one file in flight. The row shows "Y"
        // only once that record is on disk.
        const QString recordedName = recordings::ledgerName(file.nameOnDisk);
        if (recordings::needsEscapedRecord(file.nameOnDisk))
            pass.log.write(log_texts::fileName, log_texts::escapedNameSent + recordedName);
        if (const auto recorded = ledger.record(recordedName); !recorded) {
            return ledgerNotSaved(pass, recorded.failure());
        }
        sent[index] = true;
        ++pass.report.uploads;
        pass.report.bytesUploaded += uploaded->bytes;
        pass.report.lastUpload = pass.timings.now();
        if (file.row >= 0)
            pass.list.markUploaded(file.row);
        if (!boxes)
            // Named as recorded: a name with a line break must not break the log line.
            flagDamagedClip(pass.list, file.row,
                            platform::nameText(recordings::recordingFile(pass.state, day, {})) + recordedName,
                            boxes.failure(), pass.log);
        pass.history.add(uploadLine(pass, day, file));
        if (pass.uploadDone)
            pass.uploadDone();
    }

    int unsent = 0;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const DayFile& file = files.at(index);
        if (sent.at(index) || !stillWanted(pass, file))
            continue;
        ++unsent;
        QDateTime& oldest = pass.report.oldestUnsentLastWrite;
        if (file.listed && (!oldest.isValid() || file.listed->lastWrite < oldest))
            oldest = file.listed->lastWrite;
    }
    pass.report.unsent[day] = unsent;
    return {};
}

} // namespace upload
