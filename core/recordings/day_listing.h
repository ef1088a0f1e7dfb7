#pragma once

#include "common/cancel_flag.h"
#include "common/home_paths.h"
#include "common/timings.h"
#include "common/work_settings.h"
#include "log/operation_log.h"
#include "recordings/listed_clip.h"

#include <QDate>
#include <QString>

namespace recordings {

// The day's folder: recordings root / day key.
QString dayFolderPath(const QString& recordingsRoot, const QDate& day);

// Where a clip of the day lies, exactly: recordings root / day key / its name on disk.
QByteArray clipPath(const QString& recordingsRoot, const QDate& day, const QByteArray& storedName);

// The settled clips of the day, none of them sent yet; those found before closing was raised.
ListedClips listDayClips(const common::WorkSettings& settings, const QDate& day, logs::OperationLog& log,
                         const common::Timings& timings, const common::CancelFlag& closing);

// Marks the listed clips from the day's ledger and upload record: sent, not yet sent, or gone from
// disk.
void markFromLedger(const common::WorkSettings& settings, const common::HomePaths& paths, const QDate& day,
                    ListedClips& clips, logs::OperationLog& log);

} // namespace recordings
