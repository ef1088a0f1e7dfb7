/*
 * Checks a clip's MP4 box headers, opening it only as a regular file, and logs a sent clip found
 * damaged.
 */
#include "upload/damaged_clip.h"

#include "log/log_texts.h"
#include "platform/platform.h"
#include "upload/mp4_boxes.h"
#include "upload/upload_texts.h"

#include <QFile>

namespace upload {

common::Result<void> checkClipBoxes(const QByteArray& path) {
    QFile clip;
    // An unopenable path fails with the clip-not-read text.
    if (!platform::openRegularFile(clip, path))
        return common::failure(upload_texts::clipNotRead);
    return CheckMp4Boxes(clip);
}

void logDamagedClip(const QString& path, const QString& reason, logs::OperationLog& log) {
    log.write(log_texts::fileName, upload_texts::damagedClip + path + QStringLiteral(" : ") + reason);
}

} // namespace upload
