#pragma once

#include <QString>

namespace common {

// What every operation of the workstation reads and writes. The names are the ones operators'
// support staff know from the log and the settings file.
struct WorkstationState {
    QString m_HomePath;       // the program's folder, known once the addresses were fetched
    QString m_Save_Path;      // recordings root: one folder per day
    qint32 m_Del_Day = 0;     // retention in days
    qint64 m_Max_Kbps = 0;    // each upload sends at most this many KiB per second; 0: no cap
    QString CCTV_BaseURL;     // storage server base address
    QString CCTV_List_Upload; // must be known for work to start; used for nothing else
    bool m_Stop = false;      // true while work runs
};

} // namespace common
