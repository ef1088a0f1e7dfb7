#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>

namespace upload {

// What an upload pass found and did, for the account the engine gives after it.
struct PassReport {
    int uploads = 0;          // that got through and were recorded
    qint64 bytesUploaded = 0; // of the clip files of those uploads
    int failures = 0;
    QString lastFailure;             // the reason of the last upload that failed
    QDateTime lastFailureAt;         // when it failed; invalid when none did
    QDateTime lastUpload;            // of the last upload that got through; invalid when none did
    QMap<QDate, int> unsent;         // clips still to send, by day, for each day the pass went through
    QDateTime oldestUnsentLastWrite; // the last write of the oldest of those; invalid when none is left

    int unsentTotal() const {
        int total = 0;
        for (const int count : unsent)
            total += count;
        return total;
    }
};

} // namespace upload
