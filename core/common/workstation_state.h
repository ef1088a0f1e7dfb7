#pragma once

#include <QString>

namespace common {

// What every operation of the engine reads and writes.
struct WorkstationState {
    QString recordingsRoot;   // "save_dir": one folder per day; a relative one lies in the home folder
    qint32 retentionDays = 0; // "del_day"
    qint64 maxKbps = 0;       // "max_kbps": each upload sends at most this many KiB per second; 0: no cap
    qint64 minFreeMb = 0;     // "min_free_mb": free space kept for the recorder, in MiB; 0: no floor
    QString baseUrl;          // storage server base address ("CCTV_BaseURL_New")
    QString listUploadUrl; // "CCTV_List_Upload_New": must be known for work to start; used for nothing else
    bool working = false;  // work runs: a pass every tick interval
};

} // namespace common
