/*
 * Matches recordings against the operator's search text and looks for one in the other day
 * folders. findInOtherDays lists the root's folders and keeps those named by a real date, other
 * than the listed day and within retention. It walks them newest first, reading each folder's
 * names and checking file status only for names that match. The first settled file found is
 * returned.
 */
#include "recordings/parcel_search.h"

#include "common/date_texts.h"
#include "common/text.h"
#include "platform/platform.h"
#include "recordings/invoice_number.h"
#include "recordings/kept_days.h"
#include "recordings/recording_name.h"
#include "recordings/scanner.h"

#include <functional>
#include <map>

namespace recordings {

namespace {

QString withoutHyphens(const QString& text) {
    return QString(text).remove(QLatin1Char('-'));
}

} // namespace

bool matchesSearch(const QString& invoiceNo, const QString& fileName, const QString& text) {
    if (fileName.contains(text, Qt::CaseInsensitive) || invoiceNo.contains(text, Qt::CaseInsensitive))
        return true;
    const QString digits = withoutHyphens(text);
    // The hyphen-free form lets "12345678" find "1234-5678-90"; a text of only hyphens matches
    // nothing at this step.
    return !digits.isEmpty() && withoutHyphens(invoiceNo).contains(digits, Qt::CaseInsensitive);
}

std::optional<FoundClip> findInOtherDays(const common::WorkSettings& state, const QDate& listedDay,
                                         const QString& text, logs::OperationLog& log,
                                         const common::Timings& timings, const common::CancelFlag& closing) {
    const QDate firstKept = firstKeptDay(timings.now().date(), state.retentionDays);
    std::map<QDate, QString, std::greater<>> days; // newest first
    for (const ScanEntry& folder :
         listEntries(state.recordingsRoot, ScanMode::Folders, log, timings, closing)) {
        const std::optional<QDate> day = dayOfFolderName(folder.name);
        // A retention below one day puts no lower bound on the days searched.
        if (day && *day != listedDay && (state.retentionDays < 1 || *day >= firstKept))
            days.emplace(*day, folder.path);
    }
    // One moment for the whole walk, so every file is judged settled against the same now.
    const QDateTime now = timings.now();
    for (const auto& [day, path] : days) {
        const auto folder = platform::Folder::open(path, platform::Folder::LastLink::Follow);
        if (!folder)
            continue;
        // Only names that match are looked at more closely; nothing is opened.
        for (const QByteArray& storedName : folder->list().names) {
            if (closing.raised())
                return std::nullopt;
            const QString name = shownName(storedName);
            if (!matchesSearch(invoiceNoOfFile(name), name, text))
                continue;
            const auto status = folder->status(storedName);
            if (status && status->kind == platform::EntryKind::File &&
                isSettled(status->lastWrite, now, timings.settleMinutes))
                return FoundClip{day, name};
        }
    }
    return std::nullopt;
}

} // namespace recordings
