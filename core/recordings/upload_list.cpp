#include "recordings/upload_list.h"

#include "common/date_texts.h"
#include "common/text.h"
#include "log/line_list_file.h"
#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/invoice_number.h"
#include "recordings/scanner.h"

#include <QFileInfo>

QString dayLedgerPath(const OperationLog& log, const QDate& day) {
    return log.logDirectory() + QStringLiteral("live_") + dayKey(day) + QStringLiteral(".log");
}

QString recordingPath(const WorkstationState& state, const QDate& day, const QString& fileName) {
    return state.m_Save_Path + platform::separator + dayKey(day) + platform::separator + trimText(fileName);
}

void LoadDayRecordings(const WorkstationState& state, const QDate& day, UploadListModel& list,
                       OperationLog& log, const Timings& timings) {
    const QString key = dayKey(day);
    QList<UploadRow> rows;
    for (const ScanEntry& folder : ListEntries(state.m_Save_Path, ScanMode::Folders, log, timings)) {
        if (folder.name.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const QList<ScanEntry> files =
            ListEntries(trimText(folder.path), ScanMode::SettledFiles, log, timings);
        rows.reserve(files.size());
        for (const ScanEntry& file : files)
            rows.append({dateColumnText(day), invoiceNoOfFile(file.name), trimText(file.name),
                         upload_texts::flagNotSent, QString()});
        break;
    }
    list.replaceRows(std::move(rows));
    list.finishOperation();
}

void MarkUploadStatus(const WorkstationState& state, const QDate& day, UploadListModel& list,
                      OperationLog& log) {
    list.commitPendingEdit();
    const QString ledgerPath = dayLedgerPath(log, day);
    if (QFileInfo::exists(ledgerPath)) {
        LineListFile ledger;
        if (const auto failure = ledger.load(ledgerPath)) {
            log.WriteLog(log_texts::fileName, log_texts::uploadListFailed + *failure);
        } else {
            list.updateRows([&](UploadRow& row) {
                const QString name = trimText(row.fileName);
                if (!QFileInfo::exists(recordingPath(state, day, name))) {
                    row.message = upload_texts::fileMissing;
                } else if (ledger.value(name) == QLatin1String("1")) {
                    row.uploadYN = upload_texts::flagSent;
                    row.message = upload_texts::uploaded;
                } else {
                    row.message = upload_texts::notYetUploaded;
                }
            });
        }
    }
    list.finishOperation();
}
