#pragma once

#include "common/cancel_flag.h"
#include "common/result.h"
#include "common/timings.h"
#include "log/operation_log.h"
#include "platform/platform.h"
#include "recordings/listed_stamp.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace recordings {

// What a listing looks for: the entries of the recordings root (day folders, but plain files
// too), or the settled files of one folder.
enum class ScanMode { Folders, SettledFiles };

struct ScanEntry {
    QString name;          // as text; bytes the file-name encoding cannot read show as replacement characters
    QString path;          // the listed folder + separator + name
    QByteArray storedName; // the exact name on disk
    ListedStamp stamp = {}; // settled files only
};

// Lists the entries of dir by name. Folders mode leaves out hidden entries (names beginning with
// "."); settled-file mode takes every regular file (or link to one) whose last write lies more than
// the settle time in the past (or as far in the future), and names the other entries that are not
// folders in one log line. Nothing is opened. A folder that cannot be opened gives an empty list; a
// failure while reading it is logged and keeps what was gathered before it. Once closing is raised
// the listing ends with what it gathered, so a slow share cannot hold a close.
QList<ScanEntry> listEntries(const QString& dir, ScanMode mode, logs::OperationLog& log,
                             const common::Timings& timings, const common::CancelFlag& closing);
// The same for a folder already open at dir.
QList<ScanEntry> listEntries(const platform::Folder& folder, const QString& dir, ScanMode mode,
                             logs::OperationLog& log, const common::Timings& timings,
                             const common::CancelFlag& closing);

// The settled files of a folder that is expected to be there: a failure when it cannot be opened,
// so the caller can tell an unreadable folder from an empty one.
common::Result<QList<ScanEntry>> listSettledFiles(const QString& dir, logs::OperationLog& log,
                                                  const common::Timings& timings,
                                                  const common::CancelFlag& closing);

// True when the whole minutes between the last write and now exceed settleMinutes, whichever
// way round; the count is real elapsed time, also across a daylight-saving change.
bool isSettled(const QDateTime& lastWrite, const QDateTime& now, int settleMinutes);

} // namespace recordings
