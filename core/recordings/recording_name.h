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
// encoding cannot read, characters the ledger's encoding cannot hold, or what reads as an escaped
// byte ("%FF"), which the record of another name could hold.
bool needsEscapedRecord(const QByteArray& storedName);

// The name as shown, trimmed; unreadable bytes and line breaks show as replacement characters.
QString shownName(const QByteArray& storedName);

// The name the day ledger records and looks up, one for each name on disk: the name as text,
// blanks and all, or, for a name no ledger line can hold as text, its escaped form with every "%"
// escaped too.
QString ledgerName(const QByteArray& storedName);

// The name an upload's part header carries.
QByteArray partFileName(const QByteArray& storedName);

// What a server that folds names would take a sent name for: letter case, compatibility characters
// (the Kelvin sign for "K"), blanks and control characters at the ends and dots at the end do not
// count, and "%22" is the quote it stands for.
QString sentNameKey(const QByteArray& partName);

// The part name of a file that shares its sent name's key with another file of its day: marked with
// the start of the SHA-256 of its exact name before the extension, as in "A_1~3fa2c1d0.mp4".
QByteArray twinPartFileName(const QByteArray& storedName);

} // namespace recordings
