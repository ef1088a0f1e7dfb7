#pragma once

#include "common/cancel_flag.h"
#include "common/home_paths.h"
#include "common/timings.h"
#include "common/work_settings.h"
#include "log/operation_log.h"

#include <QStringList>

namespace recordings {

// What one pass deleted to keep the free-space floor.
struct RoomMade {
    int clips = 0;
    qint64 bytes = 0;
    QStringList unsentDeleted; // the paths of clips the server never got that had to go
    bool stillShort = false;   // under the floor after every deletion allowed
    qint64 freeBytes = 0;      // as it stands after the deletions
};

// Brings the free space of the recordings volume back over the floor (floorBytes, 0: no floor),
// deleting whole settled clips oldest day first: first clips the server has, any day; then, only
// when that is not enough and pastRetentionKnown, clips past retention that were never sent, with
// retention counted back from today or from the newest day folder, whichever is older. A clip
// within retention that was never sent, a file still being written and anything outside the day
// folders of the root are never deleted. freeBytes is the space free at the start; each deletion
// counts its clip's size as freed. Ends between two entries once closing is raised.
RoomMade makeRoom(const common::WorkSettings& state, const common::HomePaths& paths, logs::OperationLog& log,
                  const common::Timings& timings, qint64 freeBytes, qint64 floorBytes,
                  bool pastRetentionKnown, const common::CancelFlag& closing);

} // namespace recordings
