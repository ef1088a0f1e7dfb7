#include "recordings/sent_clips.h"

#include "platform/platform.h"
#include "recordings/kept_days.h"
#include "recordings/recording_name.h"

#include <QFileInfo>

namespace recordings {

common::Result<logs::LineListFile> readDayLedger(const common::HomePaths& paths, const QDate& day) {
    logs::LineListFile ledger;
    const QString path = paths.dayLedger(day);
    if (!QFileInfo::exists(path))
        return ledger;
    if (const auto loaded = ledger.load(path); !loaded)
        return common::failure(loaded.failure());
    return ledger;
}

bool isSent(const logs::LineListFile& ledger, const QByteArray& storedName) {
    return ledger.value(ledgerName(storedName)) == QLatin1String("1");
}

QDate newestLedgerDay(const common::HomePaths& paths) {
    const QByteArray prefix = "live_";
    const QByteArray suffix = ".log";
    QDate newest;
    const auto folder = platform::Folder::open(paths.logFolder(), platform::Folder::LastLink::Follow);
    if (!folder)
        return newest;
    for (const QByteArray& name : folder->list().names) {
        if (name.size() != prefix.size() + 8 + suffix.size() || !name.startsWith(prefix) ||
            !name.endsWith(suffix))
            continue;
        const std::optional<QDate> day = dayOfFolderName(QString::fromLatin1(name.mid(prefix.size(), 8)));
        if (day && (!newest.isValid() || *day > newest))
            newest = *day;
    }
    return newest;
}

} // namespace recordings
