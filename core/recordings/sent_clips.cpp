/*
 * Decides, for one day folder, which files the server has, from the day ledger's name=value lines
 * and the program's upload record. The constructor builds the lookups once: exact ledger names,
 * how many folder files share each case-folded ledger name, and record entries by case-folded
 * name. isSent goes through lineValueFor and then entryFor. sentName builds its own map on its
 * first call, the only state that changes after construction.
 */
#include "recordings/sent_clips.h"

#include "platform/platform.h"
#include "recordings/kept_days.h"
#include "recordings/recording_name.h"

#include <QFileInfo>

#include <algorithm>

namespace recordings {

common::Result<logs::LineListFile> readDayLedger(const common::HomePaths& paths, const QDate& day) {
    logs::LineListFile ledger;
    const QString path = paths.dayLedger(day);
    // No ledger file gives an empty ledger rather than a failure.
    if (!QFileInfo::exists(path))
        return ledger;
    if (const auto loaded = ledger.load(path); !loaded)
        return common::failure(loaded.failure());
    return ledger;
}

SentClips::SentClips(logs::LineListFile ledger, UploadRecord record, const QList<QByteArray>& folderNames)
    : m_ledger(std::move(ledger)), m_record(std::move(record)), m_folderNames(folderNames) {
    // Every text before an "=" is a name the line gives; the first line giving it counts.
    for (const QString& line : m_ledger.lines())
        for (qsizetype pos = line.indexOf(u'='); pos >= 0; pos = line.indexOf(u'=', pos + 1))
            if (const QString name = line.left(pos); !m_exactLines.contains(name))
                m_exactLines.insert(name, line.mid(pos + 1));
    // Counted by ledger name folded, so "A.mp4" and "a.mp4" in one folder both count 2.
    for (const QByteArray& name : folderNames)
        ++m_folderFoldCounts[ledgerName(name).toCaseFolded()];
    for (qsizetype index = 0; index < m_record.entries().size(); ++index)
        m_entriesByFold.insert(m_record.entries().at(index).ledgerName.toCaseFolded(), index);
}

common::Result<SentClips> SentClips::read(const common::HomePaths& paths, const QDate& day,
                                          const QList<QByteArray>& folderNames) {
    common::Result<logs::LineListFile> ledger = readDayLedger(paths, day);
    if (!ledger)
        return common::failure(ledger.failure());
    common::Result<UploadRecord> record = UploadRecord::read(paths.dayRecord(day));
    if (!record)
        return common::failure(record.failure());
    return SentClips(std::move(ledger).value(), std::move(record).value(), folderNames);
}

std::optional<QString> SentClips::lineValueFor(const QString& name) const {
    if (const auto exact = m_exactLines.constFind(name); exact != m_exactLines.cend())
        return *exact;
    // Matched without letter case, a line is the file's only while no other file could claim it.
    if (m_folderFoldCounts.value(name.toCaseFolded()) > 1)
        return std::nullopt;
    // Only a null value means no line; a line with an empty value still speaks for the file and
    // reads as not sent.
    const QString value = m_ledger.value(name);
    return value.isNull() ? std::nullopt : std::optional(value);
}

bool SentClips::isSent(const QByteArray& storedName, const ListedStamp& stamp) const {
    return isSent(storedName, [&stamp] { return std::optional(stamp); });
}

bool SentClips::isSent(const QByteArray& storedName,
                       const std::function<std::optional<ListedStamp>()>& stamp) const {
    const QString name = ledgerName(storedName);
    // Only the exact text "1" counts; a missing line compares unequal too.
    if (lineValueFor(name) != QStringLiteral("1"))
        return false;
    // A line nobody recorded keeps its word, unless the record shows that lines were taken out of it.
    if (!m_entriesByFold.contains(name.toCaseFolded()))
        return m_record.brokenAtLine() == 0;
    // The stamp is asked only here, after the ledger and record have not settled the answer alone.
    const std::optional<ListedStamp> now = stamp();
    // A file whose stamp cannot be had reads as not sent.
    return now && entryFor(storedName, *now);
}

const UploadEntry* SentClips::entryFor(const QByteArray& storedName, const ListedStamp& stamp) const {
    const QString fold = ledgerName(storedName).toCaseFolded();
    const UploadEntry* found = nullptr;
    // The multi-hash keeps equal keys together, so walking from constFind while the key matches
    // visits every entry of that fold.
    for (auto index = m_entriesByFold.constFind(fold); index != m_entriesByFold.cend() && index.key() == fold;
         ++index) {
        const UploadEntry& entry = m_record.entries().at(*index);
        // The newest upload of the file as it is now.
        if (entry.trusted && entry.storedName == storedName && entry.size == stamp.size &&
            entry.lastWrite == stamp.lastWrite && (!found || entry.answeredAt > found->answeredAt))
            found = &entry;
    }
    return found;
}

bool SentClips::hasTwin(const QByteArray& storedName) const {
    // The file counts itself, hence more than one.
    return m_folderFoldCounts.value(ledgerName(storedName).toCaseFolded()) > 1;
}

QByteArray SentClips::sentName(const QByteArray& storedName) const {
    // Keyed once per day, not once per clip sent: a day of a thousand clips would pay a million keys.
    if (!m_namesBySentKey) {
        // The record's sent names join the folder's, so a key already used by a recorded upload
        // also counts as taken.
        m_namesBySentKey.emplace();
        for (const QByteArray& name : m_folderNames)
            m_namesBySentKey->insert(sentNameKey(partFileName(name)), name);
        for (const UploadEntry& entry : m_record.entries())
            m_namesBySentKey->insert(sentNameKey(entry.sentName), entry.storedName);
    }
    // The results include the file's own name; any other name sharing the key makes it a twin, so
    // "a.mp4" and "A.mp4" both get marked names.
    const QList<QByteArray> sharing = m_namesBySentKey->values(sentNameKey(partFileName(storedName)));
    const bool twin = std::any_of(sharing.cbegin(), sharing.cend(),
                                  [&storedName](const QByteArray& name) { return name != storedName; });
    return twin ? twinPartFileName(storedName) : partFileName(storedName);
}

QDate newestLedgerDay(const common::HomePaths& paths) {
    const QByteArray prefix = "live_";
    const QByteArray suffix = ".log";
    QDate newest;
    const auto folder = platform::Folder::open(paths.logFolder(), platform::Folder::LastLink::Follow);
    if (!folder)
        return newest;
    for (const QByteArray& name : folder->list().names) {
        // Exactly "live_", eight characters and ".log": 17 bytes.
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
