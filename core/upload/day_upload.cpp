#include "upload/day_upload.h"

#include "common/date_texts.h"
#include "common/text.h"
#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/day_listing.h"
#include "recordings/recording_name.h"
#include "upload/damaged_clip.h"
#include "upload/day_ledger.h"
#include "upload/upload_file.h"
#include "upload/upload_texts.h"

namespace upload {

namespace {

// Logs a failure of the pass and tells the operator, since it stops uploads.
void reportFailure(const UploadPassContext& pass, const QString& historyText, const QString& failure) {
    pass.log.write(log_texts::fileName, log_texts::listUpdateFailed + failure);
    pass.history.report(historyText + failure);
}

// The one place an upload that did not get through shows: in the pass's account and its outcome.
void noteFailure(const UploadPassContext& pass, const DayFile& file, const QString& reason) {
    ++pass.report.failures;
    pass.report.lastFailure = reason;
    pass.report.lastFailureAt = pass.timings.now();
    pass.events.clipDone({ClipOutcome::Kind::Failed, file.row, reason});
}

// "hh:mm:ss NAME업로드"; a day the list does not show goes in front of the name.
QString uploadLine(const UploadPassContext& pass, const QDate& day, const DayFile& file) {
    QString line = common::historyTimeText(pass.timings.now()) + QLatin1Char(' ');
    if (file.row < 0)
        line += QLatin1Char('[') + common::dateColumnText(day) + QStringLiteral("] ");
    return line + file.name + upload_texts::uploadedSuffix;
}

// A ledger that cannot be written ends the pass.
common::Failure ledgerNotSaved(const UploadPassContext& pass, const QString& failure) {
    reportFailure(pass, upload_texts::ledgerNotSaved, failure);
    return common::failure(failure);
}

bool mayGoOn(const UploadPassContext& pass, const SendAllowance& allowance) {
    return !pass.closing.raised() && allowance.files > 0 &&
           !(allowance.endsOnStop && allowance.workStopped());
}

} // namespace

common::Result<void> uploadDay(const UploadPassContext& pass, const QDate& day, const FileSelection& select,
                               SendAllowance& allowance, int rows) {
    DayLedger ledger(pass.paths.dayLedger(day),
                     [&pass](bool writable) { pass.events.ledgerSaveTried(writable); });
    if (const auto loaded = ledger.load(); !loaded) {
        reportFailure(pass, upload_texts::ledgerNotRead, loaded.failure());
        return {};
    }

    const QString recordPath = pass.paths.dayRecord(day);
    const common::Result<recordings::UploadRecord> record = recordings::UploadRecord::read(recordPath);
    if (!record) {
        reportFailure(pass, upload_texts::ledgerNotRead, record.failure());
        return {};
    }
    if (record->brokenAtLine() > 0)
        pass.log.write(log_texts::fileName, upload_texts::recordBroken + recordPath + QStringLiteral(" : ") +
                                                QString::number(record->brokenAtLine()));
    const QString dayFolder = recordings::dayFolderPath(pass.settings.recordingsRoot, day);
    const auto folder = platform::Folder::open(dayFolder, platform::Folder::LastLink::Follow);
    const recordings::SentClips sentClips(ledger.lines(), *record,
                                          folder ? folder->list().names : QList<QByteArray>());
    const QList<DayFile> files = select(sentClips);
    // Known before the first byte goes out: nothing is sent whose record could not be kept. A day
    // with clips to send leaves a ledger behind even when nothing is sent.
    if (!files.isEmpty()) {
        if (const auto probed = ledger.probe(); !probed) {
            return ledgerNotSaved(pass, probed.failure());
        }
    }
    QList<bool> sent(files.size(), false);
    for (qsizetype index = 0; index < files.size() && mayGoOn(pass, allowance); ++index) {
        const DayFile& file = files.at(index);
        if (file.sent)
            continue;
        --allowance.files;
        pass.closing.waitFor(pass.timings.pacingMs);
        if (file.row >= 0)
            pass.events.aboutToSend(file.row + 1, rows);
        if (pass.closing.raised())
            break;
        const QByteArray path = recordings::clipPath(pass.settings.recordingsRoot, day, file.nameOnDisk);
        const auto boxes = checkClipBoxes(path);
        const QByteArray sentName = sentClips.sentName(file.nameOnDisk);
        const auto uploaded = uploadFile(
            path, pass.baseUrl, pass.client, pass.timings.now(),
            [&pass](qint64 sent, qint64 total) { pass.events.sending(sent, total); },
            {pass.timings.settleMinutes, file.listed}, sentName);
        if (!uploaded) {
            noteFailure(pass, file, uploaded.failure());
            continue;
        }
        if (uploaded->outcome == SendOutcome::NotSettled) {
            pass.events.clipDone({ClipOutcome::Kind::NotSettled, file.row, QString()});
            continue;
        }
        // Saved after every upload: a crash costs at most the one file in flight. The row shows "Y"
        // only once that record is on disk.
        const QString recordedName = recordings::ledgerName(file.nameOnDisk);
        if (recordings::needsEscapedRecord(file.nameOnDisk))
            pass.log.write(log_texts::fileName, log_texts::escapedNameSent + recordedName);
        const recordings::UploadEntry entry{pass.timings.now(), recordedName,     file.nameOnDisk,
                                            sentName,           uploaded->bytes,  uploaded->lastWrite,
                                            uploaded->sha256,   uploaded->answer, uploaded->serverSha256};
        if (const auto kept = recordings::UploadRecord::append(recordPath, entry); !kept) {
            // The record is kept with the ledger: the station counts it as a ledger not saved.
            pass.events.ledgerSaveTried(false);
            return ledgerNotSaved(pass, kept.failure());
        }
        if (const auto recorded = ledger.record(recordedName, sentClips.hasTwin(file.nameOnDisk));
            !recorded) {
            return ledgerNotSaved(pass, recorded.failure());
        }
        sent[index] = true;
        ++pass.report.uploads;
        pass.report.bytesUploaded += uploaded->bytes;
        pass.report.lastUpload = pass.timings.now();
        if (!boxes)
            // Named as recorded: a name with a line break must not break the log line.
            logDamagedClip(platform::nameText(recordings::clipPath(pass.settings.recordingsRoot, day, {})) +
                               recordedName,
                           boxes.failure(), pass.log);
        pass.history.add(uploadLine(pass, day, file));
        pass.events.clipDone({ClipOutcome::Kind::Sent, file.row, boxes ? QString() : boxes.failure()});
    }

    int unsent = 0;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const DayFile& file = files.at(index);
        if (sent.at(index) || file.sent)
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
