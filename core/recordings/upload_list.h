#pragma once

#include "common/home_paths.h"
#include "common/timings.h"
#include "common/workstation_state.h"
#include "log/operation_log.h"
#include "recordings/upload_list_model.h"

#include <QDate>
#include <QString>

namespace recordings {

// Where a recording of the day lies, exactly: recordings root / day key / its name on disk.
QByteArray recordingFile(const common::WorkstationState& state, const QDate& day,
                         const QByteArray& nameOnDisk);

// Replaces the list by the settled recordings of the day, each flagged "N".
void LoadDayRecordings(const common::WorkstationState& state, const QDate& day, UploadListModel& list,
                       logs::OperationLog& log, const common::Timings& timings);

// Fills in flags and messages from the day ledger; a flag is never set back to "N" here.
void MarkUploadStatus(const common::WorkstationState& state, const common::HomePaths& paths, const QDate& day,
                      UploadListModel& list, logs::OperationLog& log);

} // namespace recordings
