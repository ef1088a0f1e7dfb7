#pragma once

#include "upload_list_model.h"

#include "recordings/listed_clip.h"
#include "upload/clip_outcome.h"

#include <QDate>

// Turns what the engine tells of the working day's clips into the upload list's rows and texts.
namespace upload_list_presenter {

// The rows of a new listing of day, with the message its ledger gives each.
QList<UploadRow> rowsFor(const QDate& day, const recordings::ListedClips& clips);

// What an upload pass did with the row's clip, in its flag and message.
void showOutcome(UploadRow& row, const upload::ClipOutcome& outcome);

} // namespace upload_list_presenter
