#pragma once

#include "recordings/listed_stamp.h"
#include "recordings/sent_clips.h"
#include "upload/upload_pass.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

namespace upload {

// A clip of one day to send; row is its row in the working day's list, or -1 on another day.
struct DayFile {
    QString name;          // as shown
    QByteArray nameOnDisk; // exact
    int row = -1;
    std::optional<recordings::ListedStamp> listed = {}; // as the listing that chose it saw it
    bool sent = false;                                  // already: the pass passes it by
};

// Chooses the day's clips to send, given what its ledger and record say was sent.
using FileSelection = std::function<QList<DayFile>(const recordings::SentClips& sent)>;

// What a pass still allows: files it may try, and whether Stop ends the sending.
struct SendAllowance {
    int files = std::numeric_limits<int>::max();
    bool endsOnStop = false;
    std::function<bool()> workStopped;
};

// Sends the chosen clips of one day, a pacing interval apart, each under a name no other clip of the
// day shares, and records each success at once: first in the day's upload record, synced to disk,
// then in its ledger. rows is the count of the working day's rows, for the progress of a pass over
// them. Fails when the ledger could not be written: the pass ends there.
common::Result<void> uploadDay(const UploadPassContext& pass, const QDate& day, const FileSelection& select,
                               SendAllowance& allowance, int rows = 0);

} // namespace upload
