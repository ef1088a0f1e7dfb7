#pragma once

#include <QString>
#include <QStringList>

#include "common/result.h"

namespace config {

// A settings file in the INI form: "[section]" lines and "key=value" lines beneath them.
// Section and key names match without regard to letter case; the first match counts.
class IniFile {
public:
    // Reads the file: byte-order marks honoured; without one, UTF-8 when the bytes are valid UTF-8
    // (Notepad saves so), otherwise the locale's code set.
    common::Result<void> load(const QString& path);

    // The value trimmed of blanks and of one pair of enclosing single or double quotes, at most
    // 2047 characters; fallback when the key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    // readString parsed by parseIniInteger.
    qint32 readInteger(const QString& section, const QString& key, qint32 fallback) const;

private:
    QStringList m_lines;
};

// An optional sign, then decimal digits or a hexadecimal prefix ("$", "x", "X", "0x", "0X") and
// hexadecimal digits, nothing else. Hexadecimal takes up to 32 bits as a two's-complement
// pattern; anything else, or a decimal value outside the signed 32-bit range, gives fallback.
qint32 parseIniInteger(const QString& text, qint32 fallback);

} // namespace config
