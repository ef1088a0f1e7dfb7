#pragma once

#include "common/result.h"

#include <QIODevice>

namespace upload {

// Walks the top-level boxes of an MP4 clip by their headers alone, seeking from each box to the
// next, so a clip of any length costs a few reads. A whole clip's box sizes (32-bit, 64-bit, or 0 for
// a last box that runs to the end) chain exactly to the end of the file, and one of its boxes is
// `moov`, without which no player finds the pictures. Fails with the reason, in the operator's words.
common::Result<void> CheckMp4Boxes(QIODevice& clip);

} // namespace upload
