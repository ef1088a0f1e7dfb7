#include "recordings/recording_name.h"

#include "common/text.h"
#include "platform/platform.h"

#include <QCryptographicHash>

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

bool isHexDigit(char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'F') || (byte >= 'a' && byte <= 'f');
}

// True when the name holds what reads as an escaped byte ("%FF"): recorded as it is, it could not be
// told from the escaped record of another name.
bool looksEscaped(const QByteArray& name) {
    for (qsizetype i = name.indexOf('%'); i >= 0 && i + 2 < name.size(); i = name.indexOf('%', i + 1))
        if (isHexDigit(name.at(i + 1)) && isHexDigit(name.at(i + 2)))
            return true;
    return false;
}

QByteArray percentEscaped(char byte) {
    return '%' + QByteArray::number(quint8(byte), 16).toUpper().rightJustified(2, '0');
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
            escaped += percentEscaped(byte);
            ++i;
        } else {
            escaped += name.mid(i, length);
            i += length;
        }
    }
    return escaped;
}

bool needsEscapedRecord(const QByteArray& storedName) {
    return hasLineBreak(storedName) || !platform::isTextName(storedName) || looksEscaped(storedName);
}

QString shownName(const QByteArray& storedName) {
    QString text = platform::nameText(storedName);
    text.replace(QLatin1Char('\r'), QChar::ReplacementCharacter)
        .replace(QLatin1Char('\n'), QChar::ReplacementCharacter);
    return common::trimText(text);
}

QString ledgerName(const QByteArray& storedName) {
    if (!needsEscapedRecord(storedName))
        return platform::nameText(storedName);
    // A "%" of the name is escaped as well, so that no two names share a record.
    QByteArray percentFree;
    for (const char byte : storedName)
        percentFree += byte == '%' ? percentEscaped(byte) : QByteArray(1, byte);
    return QString::fromUtf8(escapedFileName(percentFree));
}

QByteArray partFileName(const QByteArray& storedName) {
    return escapedFileName(ledgerName(storedName).toUtf8());
}

QString sentNameKey(const QByteArray& partName) {
    QString text =
        QString::fromUtf8(partName).replace(QStringLiteral("%22"), QStringLiteral("\""), Qt::CaseInsensitive);
    text = common::trimText(text.normalized(QString::NormalizationForm_KC));
    while (text.endsWith(u'.') || (!text.isEmpty() && text.back() <= u' '))
        text.chop(1);
    return text.toCaseFolded();
}

QByteArray twinPartFileName(const QByteArray& storedName) {
    QByteArray name = partFileName(storedName);
    const QByteArray mark =
        '~' + QCryptographicHash::hash(storedName, QCryptographicHash::Sha256).toHex().left(8);
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.insert(dot, mark) : name + mark;
}

} // namespace recordings
