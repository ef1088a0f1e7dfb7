#pragma once

#include <QByteArray>
#include <QString>

// A recording's name as it lies on disk (exact bytes), as the operator sees it, as the day ledger
// records it and as an upload carries it.
namespace recordings {

// The name sent in an upload's part header: '"', CR, LF, every byte that is not part of well-formed
// UTF-8 and every byte of a character the system's files cannot hold (Windows: outside its narrow
// code page) become '%' and two upper-case hex digits, so the name can neither end the quoted value
// nor break the header line, and the rest is UTF-8 text.
QByteArray escapedFileName(const QByteArray& name);

// True for a name no ledger line can hold as text: it has a line break, bytes the file-name
// encoding cannot read, or characters the ledger's encoding cannot hold.
bool needsEscapedRecord(const QByteArray& storedName);

// The name as shown, trimmed; unreadable bytes and line breaks show as replacement characters.
QString shownName(const QByteArray& storedName);

// The name the day ledger records and looks up: the shown name, or, for a name no ledger line can
// hold, its escaped form, trimmed.
QString ledgerName(const QByteArray& storedName);

// The name an upload's part header carries.
QByteArray partFileName(const QByteArray& storedName);

} // namespace recordings
