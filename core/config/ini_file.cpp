#include "config/ini_file.h"

#include "common/text.h"
#include "log/line_list_file.h"

namespace config {

namespace {

// The longest value the settings reader hands back; longer values are cut.
constexpr qsizetype maxValueLength = 2047;

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The name of a "[section]" line, or nothing for any other line. Text after the "]" is ignored.
std::optional<QString> sectionName(const QString& trimmedLine) {
    if (!trimmedLine.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmedLine.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return common::trimText(trimmedLine.mid(1, close - 1));
}

QString cleanValue(const QString& rawValue) {
    QString value = common::trimText(rawValue);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value.truncate(maxValueLength);
    return value;
}

bool isDecimalDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

int hexDigitValue(QChar c) {
    if (isDecimalDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Up to 32 bits taken as a two's-complement pattern; leading zeros do not count against the width.
std::optional<quint32> parseHexBits(QStringView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | quint64(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return quint32(value);
}

// The magnitude of a decimal number, as long as it can still fit a signed 32-bit value.
std::optional<quint64> parseDecimalMagnitude(QStringView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        if (!isDecimalDigit(c))
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - u'0');
        if (value > 0x80000000u)
            return std::nullopt;
    }
    return value;
}

} // namespace

common::Result<void> IniFile::load(const QString& path) {
    m_lines.clear();
    logs::LineListFile file;
    common::Result<void> loaded = file.load(path, logs::UnmarkedText::Utf8WhenValid);
    if (loaded)
        m_lines = file.lines();
    return loaded;
}

// Only the first section of the name is searched, and the first key in it answers, as the
// settings files on the workstations have always been read.
QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const {
    bool inSection = false;
    for (const QString& line : m_lines) {
        const QString trimmed = common::trimText(line);
        if (const auto name = sectionName(trimmed)) {
            if (inSection)
                break;
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals >= 0 && sameName(common::trimText(trimmed.left(equals)), key))
            return cleanValue(trimmed.mid(equals + 1));
    }
    return fallback;
}

qint32 IniFile::readInteger(const QString& section, const QString& key, qint32 fallback) const {
    return parseIniInteger(readString(section, key, QString()), fallback);
}

qint32 parseIniInteger(const QString& text, qint32 fallback) {
    QStringView rest(text);
    const bool negative = rest.startsWith(u'-');
    if (negative || rest.startsWith(u'+'))
        rest = rest.sliced(1);

    if (rest.startsWith(u"0x", Qt::CaseInsensitive) || rest.startsWith(u'$') ||
        rest.startsWith(u'x', Qt::CaseInsensitive)) {
        const auto bits = parseHexBits(rest.sliced(rest.startsWith(u'0') ? 2 : 1));
        if (!bits)
            return fallback;
        return qint32(negative ? 0u - *bits : *bits);
    }

    const auto magnitude = parseDecimalMagnitude(rest);
    if (!magnitude || (!negative && *magnitude > 0x7FFFFFFFu))
        return fallback;
    return qint32(negative ? -qint64(*magnitude) : qint64(*magnitude));
}

} // namespace config
