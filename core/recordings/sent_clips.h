#pragma once

#include "common/home_paths.h"
#include "common/result.h"
#include "log/line_list_file.h"
#include "recordings/listed_stamp.h"
#include "recordings/upload_record.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

// What the day ledgers, and the program's record beside each, say the server has.
namespace recordings {

// A day's ledger as it is on disk; a day without one has sent nothing yet.
common::Result<logs::LineListFile> readDayLedger(const common::HomePaths& paths, const QDate& day);

// One day's account of what went up, for the files of its folder.
//
// A ledger line speaks for one file only: the one whose name it gives exactly or, when no file has
// that name, the only file of the folder whose name it matches without regard to letter case.
// Blanks, tabs and escaped bytes count in that comparison like any other character. A file is sent
// when the line that speaks for it says "1" and, where the program recorded uploads under that
// name, one of them was of this very file: its exact name, size and last write. A line nobody
// recorded (a predecessor's, an operator's) keeps its word while the record holds together.
class SentClips {
public:
    // folderNames: every name in the day folder, exactly as on disk.
    SentClips(logs::LineListFile ledger, UploadRecord record, const QList<QByteArray>& folderNames);
    // The day's ledger and record as they are on disk.
    static common::Result<SentClips> read(const common::HomePaths& paths, const QDate& day,
                                          const QList<QByteArray>& folderNames);

    bool isSent(const QByteArray& storedName, const ListedStamp& stamp) const;
    // The same for a file whose stamp is asked only when the answer hangs on it: a year of days
    // recorded by a predecessor costs no look at each file.
    bool isSent(const QByteArray& storedName, const std::function<std::optional<ListedStamp>()>& stamp) const;
    // The entry of the record that vouches for the file as it is; nothing when none does.
    const UploadEntry* entryFor(const QByteArray& storedName, const ListedStamp& stamp) const;
    // True when another file of the folder has a name that matches the file's without letter case.
    bool hasTwin(const QByteArray& storedName) const;
    // The name the file's upload carries, one no other file of the day shares, even for a server
    // that folds letter case, blanks at the ends or compatibility characters.
    QByteArray sentName(const QByteArray& storedName) const;

    const logs::LineListFile& ledger() const { return m_ledger; }
    const UploadRecord& record() const { return m_record; }

private:
    // The value of the line that speaks for the file; nothing when none does.
    std::optional<QString> lineValueFor(const QString& ledgerName) const;

    logs::LineListFile m_ledger;
    UploadRecord m_record;
    QList<QByteArray> m_folderNames;
    QHash<QString, QString> m_exactLines;           // name as written -> value of its first line
    QHash<QString, int> m_folderFoldCounts;         // ledger name without letter case -> files of the folder
    QMultiHash<QString, qsizetype> m_entriesByFold; // ledger name without letter case -> entries
    // The sent names' keys of the folder's files and the record's uploads -> their exact names.
    mutable std::optional<QMultiHash<QString, QByteArray>> m_namesBySentKey;
};

// The newest day that has a ledger in the log folder; invalid when none has.
QDate newestLedgerDay(const common::HomePaths& paths);

} // namespace recordings
