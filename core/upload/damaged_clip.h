#pragma once

#include "common/result.h"
#include "log/operation_log.h"

#include <QString>

namespace upload {

// Reads the box headers of the clip at path before it is sent; fails with the reason it looks
// damaged. A damaged clip is sent all the same: part of it may still play, and nothing is lost.
common::Result<void> checkClipBoxes(const QByteArray& path);

// Once a damaged clip is sent, the operation log names it and says why it is suspect.
void logDamagedClip(const QString& path, const QString& reason, logs::OperationLog& log);

} // namespace upload
