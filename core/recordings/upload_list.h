#pragma once

#include "common/timings.h"
#include "common/workstation_state.h"
#include "log/operation_log.h"
#include "recordings/upload_list_model.h"

#include <QDate>
#include <QString>

// The day ledger: one "file name=1" line per recording of that day that reached the server.
QString dayLedgerPath(const OperationLog& log, const QDate& day);

// Where a recording of the day lies: recordings root / day key / file name.
QString recordingPath(const WorkstationState& state, const QDate& day, const QString& fileName);

// Replaces the list by the settled recordings of the day, each flagged "N".
void LoadDayRecordings(const WorkstationState& state, const QDate& day, UploadListModel& list,
                       OperationLog& log, const Timings& timings);

// Fills in flags and messages from the day ledger; a flag is never set back to "N" here.
void MarkUploadStatus(const WorkstationState& state, const QDate& day, UploadListModel& list,
                      OperationLog& log);
