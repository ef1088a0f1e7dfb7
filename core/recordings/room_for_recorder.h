#pragma once

#include "common/cancel_flag.h"
#include "common/home_paths.h"
#include "common/timings.h"
#include "common/work_settings.h"
#include "log/operation_log.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace recordings {

// What one pass deleted to keep the free-space floor.
struct RoomMade {
    int clips = 0;
    qint64 bytes = 0;           // the sizes of the clips deleted
    qint64 freedBytes = 0;      // what the recordings volume gained, as measured
    int unsentClips = 0;        // of the clips, those the server never got
    bool stillShort = false;    // under the floor after every deletion allowed: nothing more may go
    bool logUnwritable = false; // an unsent clip stayed because its deletion could not be logged first
    qint64 freeBytes = 0;       // as it stands after the deletions
};

// The free space of the volume holding a path, in bytes; nothing when it cannot be told.
using FreeSpace = std::function<std::optional<qint64>(const QString& path)>;

// Where the clock leaves retention for clips that were never sent.
struct RetentionClock {
    bool known = false;   // false: the clock is in doubt, and no unsent clip may go
    QDate lastTrustedDay; // day folders after it never count as days worked; invalid: no such limit
};

// Brings the free space of the recordings volume back over the floor (floorBytes, 0: no floor),
// deleting whole settled clips oldest day first: first clips the server has, any day; then, only
// when that is not enough and the retention clock is known, clips past retention that were never
// sent, with retention counted back from today or from the newest day folder, whichever is older
// (a folder dated after the clock was last trusted does not count). A clip within retention that
// was never sent, a file still being written and anything outside the day folders of the root are
// never deleted. Free space is measured, on the volume of the folder being cleaned, before each
// deletion and after it: a folder on a volume that is not short keeps its clips. An unsent clip is
// named in the operation log, synced to disk, before it is deleted; when that fails it stays.
// freeBytes: the recordings root's volume's free space at the start. Ends between two entries once
// closing is raised.
RoomMade makeRoom(const common::WorkSettings& state, const common::HomePaths& paths, logs::OperationLog& log,
                  const common::Timings& timings, const FreeSpace& freeSpace, qint64 freeBytes,
                  qint64 floorBytes, const RetentionClock& retention, const common::CancelFlag& closing);

} // namespace recordings
