#pragma once

#include "common/timings.h"
#include "common/workstation_state.h"
#include "log/home_paths.h"
#include "log/operation_log.h"
#include "recordings/upload_list_model.h"

#include <QDate>
#include <QString>

namespace recordings {

// Where a recording of the day lies, exactly: recordings root / day key / its name on disk.
QByteArray recordingFile(const common::WorkstationState& state, const QDate& day,
                         const QByteArray& nameOnDisk);

// Replaces the list by the settled recordings of the day, none of them sent yet.
void loadDayRecordings(const common::WorkstationState& state, const QDate& day, UploadListModel& list,
                       logs::OperationLog& log, const common::Timings& timings);

// Fills in flags and messages from the day ledger; a row marked sent is never marked unsent here.
void markUploadStatus(const common::WorkstationState& state, const logs::HomePaths& paths, const QDate& day,
                      UploadListModel& list, logs::OperationLog& log);

} // namespace recordings
