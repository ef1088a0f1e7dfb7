#pragma once

#include "log/line_list_file.h"
#include "recordings/listed_stamp.h"
#include "upload/upload_pass.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

namespace upload {

// A recording of one day to send; row is the list row that shows it, or -1 on a day the list
// does not show.
struct DayFile {
    QString name;          // as shown
    QByteArray nameOnDisk; // exact
    int row = -1;
    std::optional<recordings::ListedStamp> listed = {}; // as the listing that chose it saw it
};

// Chooses the day's recordings to send, given its ledger (empty when the day has none yet).
using FileSelection = std::function<QList<DayFile>(const logs::LineListFile& ledger)>;

// What a pass still allows: files it may try, and whether Stop ends the sending.
struct SendAllowance {
    int files = std::numeric_limits<int>::max();
    bool endsOnStop = false;
    std::function<bool()> workStopped;
};

// Sends the chosen recordings of one day, a pacing interval apart, and records each success in
// that day's ledger at once. Fails when the ledger could not be written: the pass ends there.
common::Result<void> uploadDay(const UploadPassContext& pass, const QDate& day, const FileSelection& select,
                               SendAllowance& allowance);

} // namespace upload
