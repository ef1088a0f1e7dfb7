#pragma once

#include "common/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The program's own account of every upload of a day, kept beside the day ledger: the ledger says
// that a name went up, the record what exactly went up under it.
//
// One entry per line, a JSON object in UTF-8 ending in LF, only ever appended. Each entry carries
// the SHA-256 of the line before it ("prev"; zeros for the first), so a line edited or taken out
// shows as a break in that chain. A line file rather than a database: it is read and written the way
// the ledger is, needs no library on the station, survives a cut-off last line, and an operator or
// customer service can read it with any text editor.
namespace recordings {

struct UploadEntry {
    QDateTime answeredAt;    // when the server's answer came
    QString ledgerName;      // the name the ledger line gives
    QByteArray storedName;   // the exact name on disk
    QByteArray sentName;     // the name the upload carried
    qint64 size = 0;         // of the file as sent
    QDateTime lastWrite;     // of the file as sent
    QByteArray sha256;       // of the bytes streamed, hex
    QString answer;          // the server's status line
    QByteArray serverSha256; // what the server said it stored, hex; empty when it said nothing
    // False for an entry at or after a break of the chain: it can no longer vouch for a file.
    bool trusted = true;
};

class UploadRecord {
public:
    // The record at path; one that does not exist is empty.
    static common::Result<UploadRecord> read(const QString& path);
    // Adds entry at the end of the record at path, chained to its last line, and syncs it to disk
    // before it returns.
    static common::Result<void> append(const QString& path, const UploadEntry& entry);

    const QList<UploadEntry>& entries() const { return m_entries; }
    // The line number (from 1) where the chain first breaks; 0 when it holds.
    int brokenAtLine() const { return m_brokenAtLine; }

private:
    QList<UploadEntry> m_entries;
    int m_brokenAtLine = 0;
    QByteArray m_lastLineHash;
};

} // namespace recordings
