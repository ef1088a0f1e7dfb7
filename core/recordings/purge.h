#pragma once

#include "common/timings.h"
#include "common/workstation_state.h"
#include "log/operation_log.h"

#include <QString>

namespace recordings {

// Empties and removes the day folders that fell out of the retention period: the kept days are
// today and the retention - 1 days before it. Only folders named by a real date are touched, a
// retention below one day keeps everything, and a folder still holding anything stays.
void purgeOldDays(const common::WorkstationState& state, logs::OperationLog& log,
                  const common::Timings& timings);

// Deletes the settled files of one folder; files still being written stay, and links are removed
// as links. A folder that is a symbolic link is left alone and logged: what it points at lies
// outside the recordings root.
void deleteSettledFiles(const QString& dir, logs::OperationLog& log, const common::Timings& timings);

} // namespace recordings
