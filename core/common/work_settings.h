#pragma once

#include "common/text.h"

#include <QString>

namespace common {

// The settings in effect: what the purge, the listing and the uploads read.
struct WorkSettings {
    QString recordingsRoot;   // "save_dir": one folder per day; a relative one lies in the home folder
    qint32 retentionDays = 0; // "del_day"
    qint64 maxKbps = 0;       // "max_kbps": each upload sends at most this many KiB per second; 0: no cap
    qint64 minFreeMb = 0;     // "min_free_mb": free space kept for the recorder, in MiB; 0: no floor

    // False when the settings name no recordings root: nothing can be listed, purged or sent.
    bool hasRecordingsRoot() const { return !trimText(recordingsRoot).isEmpty(); }

    bool operator==(const WorkSettings&) const = default;
};

} // namespace common
