#pragma once

#include "upload/upload_pass.h"

#include <functional>

namespace upload {

// Files a work pass may send for days other than the working day: as many as fit in one tick
// interval at the pacing, and at least one, so today's new recordings wait about one more tick
// at most and catching up never stalls.
int catchUpFilesPerPass(const common::Timings& timings);

// After the working day's rows: sends the settled recordings of the other days the purge keeps,
// up to today, that their own day's ledger does not name, oldest day first. Each success goes to
// that day's ledger at once. A day whose folder or ledger cannot be read is logged and skipped;
// Stop ends the sending after the file in flight, and every day is still counted in the report.
void catchUp(const UploadPassContext& pass, const std::function<bool()>& workStopped);

} // namespace upload
