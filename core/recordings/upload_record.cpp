/*
 * Reads and appends a day's chained upload record. Each entry becomes one compact JSON line
 * carrying the hex SHA-256 of the entry line before it. read walks the LF-ended lines, checks that
 * chain and marks every entry from the first mismatch on as untrusted. append reads the record to
 * learn the last line's hash, then either creates the file whole or appends only if the file's
 * stamp is unchanged since before that read, and tries twice.
 */
#include "recordings/upload_record.h"

#include "platform/platform.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace recordings {

namespace {

// The prev of a first entry, as long as a hex SHA-256.
const QByteArray kFirstPrev(64, '0');

// Hashes the line's exact bytes without its LF. read hashes the same bytes, so a line
// re-serialized with other spacing or key order breaks the chain.
QByteArray lineHash(QByteArrayView line) {
    return QCryptographicHash::hash(line, QCryptographicHash::Sha256).toHex();
}

// The size goes out as text; parsedEntry reads it back with toLongLong.
QByteArray entryLine(const UploadEntry& entry, const QByteArray& prev) {
    QJsonObject object{
        {u"answered_at"_s, entry.answeredAt.toString(Qt::ISODateWithMs)},
        {u"ledger_name"_s, entry.ledgerName},
        {u"name_hex"_s, QString::fromLatin1(entry.storedName.toHex())},
        {u"sent_as"_s, QString::fromUtf8(entry.sentName)},
        {u"size"_s, QString::number(entry.size)},
        {u"last_write"_s, entry.lastWrite.toString(Qt::ISODateWithMs)},
        {u"sha256"_s, QString::fromLatin1(entry.sha256)},
        {u"answer"_s, entry.answer},
        {u"prev"_s, QString::fromLatin1(prev)},
    };
    // Left out when empty; parsedEntry reads a missing key as empty again.
    if (!entry.serverSha256.isEmpty())
        object.insert(u"server_sha256"_s, QString::fromLatin1(entry.serverSha256));
    // Compact output puts the object on a single line, so one entry is one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<UploadEntry> parsedEntry(const QJsonObject& object) {
    bool sizeRead = false;
    UploadEntry entry{
        QDateTime::fromString(object.value(u"answered_at"_s).toString(), Qt::ISODateWithMs),
        object.value(u"ledger_name"_s).toString(),
        QByteArray::fromHex(object.value(u"name_hex"_s).toString().toLatin1()),
        object.value(u"sent_as"_s).toString().toUtf8(),
        object.value(u"size"_s).toString().toLongLong(&sizeRead),
        QDateTime::fromString(object.value(u"last_write"_s).toString(), Qt::ISODateWithMs),
        object.value(u"sha256"_s).toString().toLatin1(),
        object.value(u"answer"_s).toString(),
        object.value(u"server_sha256"_s).toString().toLatin1(),
    };
    // Non-JSON or "{}" yields an empty object, hence an empty storedName, and is rejected here.
    if (!sizeRead || entry.storedName.isEmpty() || !entry.lastWrite.isValid() || entry.sha256.size() != 64)
        return std::nullopt;
    return entry;
}

QString failureOf(const QString& path, const QFileDevice& file) {
    return u"Cannot write file \"%1\". %2"_s.arg(path, file.errorString());
}

// A new record: its first line, written whole through a temporary file.
common::Result<void> create(const QString& path, const QByteArray& line) {
    // QSaveFile commits by replacing the target at the end, so a failure leaves no half-written
    // first line.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size() || !file.commit())
        return common::failure(failureOf(path, file));
    return {};
}

} // namespace

common::Result<UploadRecord> UploadRecord::read(const QString& path) {
    UploadRecord record;
    record.m_lastLineHash = kFirstPrev;
    QFile file(path);
    // The zero prev stays, so append chains the first line to it.
    if (!file.exists())
        return record;
    if (!file.open(QIODevice::ReadOnly))
        return common::failure(u"Cannot open file \"%1\". %2"_s.arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    int lineNumber = 0;
    // A last line without its LF was cut off while it was written: it never vouched for anything.
    for (qsizetype start = 0, end = bytes.indexOf('\n'); end >= 0;
         start = end + 1, end = bytes.indexOf('\n', start)) {
        ++lineNumber;
        // Line numbers count every LF-ended line, entries or not.
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
        const QJsonObject object = QJsonDocument::fromJson(line.toByteArray()).object();
        std::optional<UploadEntry> entry = parsedEntry(object);
        // A line that is no entry is passed by: it cannot vouch for a file, nor hide one.
        if (!entry)
            continue;
        if (object.value(u"prev"_s).toString().toLatin1() != record.m_lastLineHash && !record.m_brokenAtLine)
            record.m_brokenAtLine = lineNumber;
        entry->trusted = record.m_brokenAtLine == 0;
        record.m_entries.append(*entry);
        // Only entry lines move the hash, so the next entry's prev must match the last entry line.
        record.m_lastLineHash = lineHash(line);
    }
    return record;
}

common::Result<void> UploadRecord::append(const QString& path, const UploadEntry& entry) {
    // Two tries: someone else may add a line between the read and the write.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Taken before the read: a line added meanwhile changes the stamp, and appendIfUnchanged
        // refuses.
        const auto stamp = platform::fileStamp(platform::nativePath(path));
        const common::Result<UploadRecord> record = read(path);
        if (!record)
            return common::failure(record.failure());
        const QByteArray line = entryLine(entry, record->m_lastLineHash) + '\n';
        // No stamp means no file yet.
        if (!stamp)
            return create(path, line);
        QFile current(path);
        // After a line cut off by a crash, the new one starts on a line of its own.
        const bool cutOff = current.open(QIODevice::ReadOnly) && current.size() > 0 &&
                            current.seek(current.size() - 1) && current.read(1) != "\n";
        current.close();
        const auto appended = platform::appendIfUnchanged(path, *stamp, cutOff ? '\n' + line : line);
        if (!appended)
            return common::failure(appended.failure());
        // A false result means the file changed, so the loop reads it again.
        if (*appended)
            return {};
    }
    return common::failure(u"Cannot write file \"%1\". It keeps changing."_s.arg(path));
}

} // namespace recordings
