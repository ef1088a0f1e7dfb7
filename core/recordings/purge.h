#pragma once

#include "common/cancel_flag.h"
#include "common/home_paths.h"
#include "common/timings.h"
#include "common/work_settings.h"
#include "log/operation_log.h"

#include <QString>

namespace recordings {

// Deletes from the day folders that fell out of the retention period the settled clips their day's
// ledger records as sent, and removes a folder left empty. A clip the server never got stays, and
// so does its folder, until a pass has sent it. The kept days are today and the retention - 1 days
// before it; only folders named by a real date are touched, and a retention below one day keeps
// everything. The caller asks only while it trusts the clock. Ends between two entries once closing
// is raised.
void purgeOldDays(const common::WorkSettings& state, const common::HomePaths& paths, logs::OperationLog& log,
                  const common::Timings& timings, const common::CancelFlag& closing);

} // namespace recordings
