/*
 * Fills the upload list model for one day and marks each row's upload state. loadDayRecordings
 * finds the day folder under the recordings root and makes a row for each settled file in it.
 * markUploadStatus later checks each row's file on disk and against the day ledger. Rows carry the
 * exact name on disk, which recordingFile turns back into a full path.
 */
#include "recordings/upload_list.h"

#include "common/date_texts.h"
#include "common/text.h"
#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/invoice_number.h"
#include "recordings/recording_name.h"
#include "recordings/recordings_texts.h"
#include "recordings/scanner.h"
#include "recordings/sent_clips.h"

#include <QFileInfo>

namespace recordings {

QByteArray recordingFile(const common::WorkstationState& state, const QDate& day,
                         const QByteArray& nameOnDisk) {
    // The name is used as it lies on disk, blanks and all: trimming is for what is shown.
    return platform::nativePath(state.recordingsRoot + platform::separator + common::dayKey(day) +
                                platform::separator) +
           nameOnDisk;
}

void loadDayRecordings(const common::WorkstationState& state, const QDate& day, UploadListModel& list,
                       logs::OperationLog& log, const common::Timings& timings) {
    const QString key = common::dayKey(day);
    QList<UploadRow> rows;
    for (const ScanEntry& folder : listEntries(state.recordingsRoot, ScanMode::Folders, log, timings)) {
        // The folder name is matched without letter case, and the break below stops at the first
        // match.
        if (folder.name.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const QList<ScanEntry> files =
            listEntries(common::trimText(folder.path), ScanMode::SettledFiles, log, timings);
        rows.reserve(files.size());
        for (const ScanEntry& file : files)
            rows.append({common::dateColumnText(day), invoiceNoOfFile(file.name), shownName(file.storedName),
                         false, QString(), file.storedName, file.stamp});
        break;
    }
    list.replaceRows(std::move(rows));
}

void markUploadStatus(const common::WorkstationState& state, const logs::HomePaths& paths, const QDate& day,
                      UploadListModel& list, logs::OperationLog& log) {
    // Without a ledger, rows keep the empty message and unsent flag they were loaded with.
    if (!QFileInfo::exists(paths.dayLedger(day)))
        return;
    const auto ledger = readDayLedger(paths, day);
    if (!ledger) {
        log.write(log_texts::fileName, log_texts::uploadListFailed + ledger.failure());
        return;
    }
    list.updateRows([&](UploadRow& row) {
        // The missing-file check comes first, so a file the ledger names but the disk lacks shows
        // as missing, not uploaded.
        if (!platform::fileStatus(recordingFile(state, day, row.nameOnDisk()))) {
            row.message = recordings_texts::fileMissing;
        } else if (isSent(*ledger, row.nameOnDisk())) {
            row.sent = true;
            row.message = recordings_texts::uploaded;
        } else {
            row.message = recordings_texts::notYetUploaded;
        }
    });
}

} // namespace recordings
