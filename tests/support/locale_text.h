#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

// Text in the locale's encoding, as a file without a byte-order mark holds it: UTF-8 in the Linux
// runs, the Korean code page under Wine.
inline QByteArray inLocaleEncoding(const QString& text) {
    return QStringEncoder(QStringConverter::System).encode(text);
}
