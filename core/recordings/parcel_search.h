#pragma once

#include "common/cancel_flag.h"
#include "common/timings.h"
#include "common/work_settings.h"
#include "log/operation_log.h"

#include <QDate>
#include <QString>

#include <optional>

namespace recordings {

// True when a recording answers the operator's search text: its invoice number, with or without
// its hyphens, or its file name contains the text, letter case aside. Every recording answers an
// empty text.
bool matchesSearch(const QString& invoiceNo, const QString& fileName, const QString& text);

struct FoundClip {
    QDate day;
    QString fileName;
};

// The newest day folder within the retention period, other than listedDay, that holds a settled
// recording answering text, and that recording. Only folders are listed; no recording is opened,
// and only the names that answer are looked at further. Nothing is found once closing is raised.
std::optional<FoundClip> findInOtherDays(const common::WorkSettings& state, const QDate& listedDay,
                                         const QString& text, logs::OperationLog& log,
                                         const common::Timings& timings, const common::CancelFlag& closing);

} // namespace recordings
