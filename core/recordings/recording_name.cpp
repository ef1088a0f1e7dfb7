#include "recordings/recording_name.h"

#include "common/text.h"
#include "platform/platform.h"

namespace recordings {

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes, 0 when there is none.
qsizetype utf8SequenceLength(QByteArrayView bytes) {
    const auto lead = quint8(bytes.front());
    if (lead < 0x80)
        return 1;
    const qsizetype length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    if (length == 0 || bytes.size() < length)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((quint8(bytes[i]) & 0xC0) != 0x80)
            return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    const auto second = quint8(bytes[1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

bool hasLineBreak(const QByteArray& name) {
    return name.contains('\r') || name.contains('\n');
}

} // namespace

QByteArray escapedFileName(const QByteArray& name) {
    QByteArray escaped;
    escaped.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        const char byte = name.at(i);
        qsizetype length = utf8SequenceLength(QByteArrayView(name).sliced(i));
        // A character the system cannot keep in its own files goes as its bytes, like a broken one.
        if (length > 1 && !platform::isTextName(name.mid(i, length)))
            length = 0;
        if (length == 0 || byte == '"' || byte == '\r' || byte == '\n') {
            escaped += '%' + QByteArray::number(quint8(byte), 16).toUpper().rightJustified(2, '0');
            ++i;
        } else {
            escaped += name.mid(i, length);
            i += length;
        }
    }
    return escaped;
}

bool needsEscapedRecord(const QByteArray& storedName) {
    return hasLineBreak(storedName) || !platform::isTextName(storedName);
}

QString shownName(const QByteArray& storedName) {
    QString text = platform::nameText(storedName);
    text.replace(QLatin1Char('\r'), QChar::ReplacementCharacter)
        .replace(QLatin1Char('\n'), QChar::ReplacementCharacter);
    return common::trimText(text);
}

QString ledgerName(const QByteArray& storedName) {
    if (needsEscapedRecord(storedName))
        return common::trimText(QString::fromUtf8(escapedFileName(storedName)));
    return shownName(storedName);
}

QByteArray partFileName(const QByteArray& storedName) {
    return escapedFileName(ledgerName(storedName).toUtf8());
}

} // namespace recordings
