#pragma once

#include "common/home_paths.h"
#include "common/result.h"
#include "log/line_list_file.h"

#include <QByteArray>
#include <QDate>

// What the day ledgers say the server has.
namespace recordings {

// A day's ledger as it is on disk; a day without one has sent nothing yet.
common::Result<logs::LineListFile> readDayLedger(const common::HomePaths& paths, const QDate& day);

// True when the day's ledger has the clip's line: the server has it.
bool isSent(const logs::LineListFile& ledger, const QByteArray& storedName);

// The newest day that has a ledger in the log folder; invalid when none has.
QDate newestLedgerDay(const common::HomePaths& paths);

} // namespace recordings
