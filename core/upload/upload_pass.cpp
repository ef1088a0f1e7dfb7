/*
 * Hands the listed clips of the working day to uploadDay as DayFiles. Each DayFile keeps its row
 * index, so outcomes map back to rows, and every clip is allowed. An empty list succeeds without
 * calling uploadDay.
 */
#include "upload/upload_pass.h"

#include "upload/day_upload.h"

namespace upload {

common::Result<void> uploadPending(const UploadPassContext& pass, const recordings::ListedClips& clips) {
    if (clips.isEmpty())
        return {};
    SendAllowance everyClip;
    return uploadDay(
        pass, pass.day,
        [&clips](const recordings::SentClips&) {
            // The lambda ignores the SentClips it is given and builds the same list on every call.
            QList<DayFile> files;
            for (int row = 0; row < clips.size(); ++row)
                files.append({clips.at(row).shownName, clips.at(row).storedName, row, clips.at(row).stamp,
                              clips.at(row).sent});
            return files;
        },
        everyClip, int(clips.size()));
}

} // namespace upload
