#include "upload/catch_up.h"

#include "common/text.h"
#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/kept_days.h"
#include "recordings/recording_name.h"
#include "recordings/scanner.h"
#include "upload/day_upload.h"

#include <algorithm>

namespace upload {

namespace {

struct CatchUpDay {
    QDate day;
    QString folder;
};

// The day folders of the recordings root that are kept and not the working day, oldest first.
QList<CatchUpDay> catchUpDays(const UploadPassContext& pass) {
    const QDate today = pass.timings.now().date();
    // A retention below one day keeps every folder.
    const QDate firstKept =
        pass.state.retentionDays >= 1 ? recordings::firstKeptDay(today, pass.state.retentionDays) : QDate();
    QList<CatchUpDay> days;
    for (const recordings::ScanEntry& entry : recordings::listEntries(
             pass.state.recordingsRoot, recordings::ScanMode::Folders, pass.log, pass.timings)) {
        const std::optional<QDate> day = recordings::dayOfFolderName(entry.name);
        if (!day || *day == pass.day || *day > today || (firstKept.isValid() && *day < firstKept))
            continue;
        const auto status = platform::fileStatus(platform::nativePath(entry.path));
        if (status && status->kind == platform::EntryKind::Folder)
            days.append({*day, entry.path});
    }
    std::sort(days.begin(), days.end(),
              [](const CatchUpDay& a, const CatchUpDay& b) { return a.day < b.day; });
    return days;
}

} // namespace

int catchUpFilesPerPass(const common::Timings& timings) {
    return std::max(1, timings.tickIntervalMs / std::max(1, timings.pacingMs));
}

void catchUp(const UploadPassContext& pass, const std::function<bool()>& workStopped) {
    SendAllowance allowance{catchUpFilesPerPass(pass.timings), true, workStopped};
    for (const CatchUpDay& day : catchUpDays(pass)) {
        if (pass.cancelled())
            return;
        const auto settled = recordings::listSettledFiles(day.folder, pass.log, pass.timings);
        if (!settled) {
            pass.log.write(log_texts::fileName, log_texts::fileListFailed + settled.failure());
            continue;
        }
        if (settled->isEmpty())
            continue;
        const auto sent = uploadDay(
            pass, day.day,
            [&settled](const logs::LineListFile& ledger) {
                QList<DayFile> files;
                for (const recordings::ScanEntry& entry : *settled) {
                    if (ledger.value(recordings::ledgerName(entry.storedName)) != QLatin1String("1"))
                        files.append(
                            {recordings::shownName(entry.storedName), entry.storedName, -1, entry.stamp});
                }
                return files;
            },
            allowance);
        if (!sent)
            return;
    }
}

} // namespace upload
