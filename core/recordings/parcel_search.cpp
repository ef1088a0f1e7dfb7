#include "recordings/parcel_search.h"

#include "common/date_texts.h"
#include "common/text.h"
#include "platform/platform.h"
#include "recordings/invoice_number.h"
#include "recordings/scanner.h"

#include <algorithm>
#include <functional>
#include <map>

namespace recordings {

namespace {

QString withoutHyphens(const QString& text) {
    return QString(text).remove(QLatin1Char('-'));
}

// The day a folder of the recordings root stands for; an invalid date for any other name.
QDate dayOfFolder(const QString& name) {
    const QDate day = QDate::fromString(name, QStringLiteral("yyyyMMdd"));
    return day.isValid() && common::dayKey(day) == name ? day : QDate();
}

} // namespace

bool matchesSearch(const QString& invoiceNo, const QString& fileName, const QString& text) {
    if (fileName.contains(text, Qt::CaseInsensitive) || invoiceNo.contains(text, Qt::CaseInsensitive))
        return true;
    const QString digits = withoutHyphens(text);
    return !digits.isEmpty() && withoutHyphens(invoiceNo).contains(digits, Qt::CaseInsensitive);
}

std::optional<FoundRecording> FindInOtherDays(const common::WorkstationState& state, const QDate& listedDay,
                                              const QString& text, logs::OperationLog& log,
                                              const common::Timings& timings) {
    const QDate firstKept = timings.now().date().addDays(1 - qint64(state.m_Del_Day));
    std::map<QDate, QString, std::greater<>> days; // newest first
    for (const ScanEntry& folder : ListEntries(state.m_Save_Path, ScanMode::Folders, log, timings)) {
        const QDate day = dayOfFolder(folder.name);
        if (day.isValid() && day != listedDay && (state.m_Del_Day < 1 || day >= firstKept))
            days.emplace(day, folder.path);
    }
    const QDateTime now = timings.now();
    for (const auto& [day, folder] : days) {
        QStringList names = platform::listFolder(folder).names;
        // The folder's order is the file system's; the first match must not depend on it.
        std::sort(names.begin(), names.end());
        for (const QString& name : std::as_const(names)) {
            if (!matchesSearch(invoiceNoOfFile(name), common::trimText(name), text))
                continue;
            const auto status = platform::fileStatus(folder + platform::separator + name);
            if (status && !status->isFolder && isSettled(status->lastWrite, now, timings.settleMinutes))
                return FoundRecording{day, common::trimText(name)};
        }
    }
    return std::nullopt;
}

} // namespace recordings
