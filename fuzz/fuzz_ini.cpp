// Settings files: the input is the whole file. Every section and key it names is read back and
// compared with a plain model of the reading rules; every value read is also parsed as an integer
// and compared with a model of the integer forms.
#include "fuzz_support.h"

#include "common/text.h"
#include "config/ini_file.h"
#include "log/line_list_file.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>

using namespace common;
using namespace logs;
using namespace config;

using fuzz::require;
using namespace Qt::Literals::StringLiterals;

namespace {

// One section of the model, with its entries in file order, duplicates kept.
struct Section {
    bool named = false; // lines above the first section belong to none
    QString name;
    QList<QPair<QString, QString>> entries; // key, raw text after the first "="
};

// Models the reading rules: a trimmed line starting with "[" that has a "]" opens a section named
// by the trimmed text between them, and any other line with "=" adds an entry to the last section.
// Index 0 is always the unnamed section.
QList<Section> sectionsOf(const QStringList& lines) {
    QList<Section> sections{Section{}};
    for (const QString& line : lines) {
        const QString trimmed = trimText(line);
        const qsizetype close = trimmed.indexOf(u']');
        // A line such as "[a]b" still opens section "a"; the text after the "]" is dropped.
        if (trimmed.startsWith(u'[') && close > 0) {
            sections.append({true, trimText(trimmed.mid(1, close - 1)), {}});
            continue;
        }
        // The split is at the first "=", so "a=b=c" gives key "a" and raw text "b=c".
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals >= 0)
            sections.last().entries.append({trimText(trimmed.left(equals)), trimmed.mid(equals + 1)});
    }
    return sections;
}

QString cleanValue(const QString& raw) {
    QString value = trimText(raw);
    // Only a matching pair of quotes is stripped: "'x'" gives x, while "'x\"" stays as it is. A
    // lone quote is too short to count as quoted.
    const bool quoted = value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) &&
                        value.endsWith(value.front());
    if (quoted)
        value = value.sliced(1, value.size() - 2);
    // At most 2047 characters are kept.
    return value.left(2047);
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Only the first section of a name is looked at.
std::optional<QString> modelRead(const QList<Section>& sections, const QString& section, const QString& key) {
    // The first section with a matching name decides: a key it lacks reads as absent, even when a
    // later section of the same name holds it.
    for (const Section& candidate : sections) {
        if (!candidate.named || !sameName(candidate.name, section))
            continue;
        for (const auto& [entryKey, raw] : candidate.entries) {
            if (sameName(entryKey, key))
                return cleanValue(raw);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint32> modelInteger(const QString& text) {
    // Only ASCII can spell a number; this also keeps lone surrogates away from the expressions.
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x7F; }))
        return std::nullopt;
    // An optional sign, a prefix of "0x", "$" or "x" in either case, then leading zeros that do
    // not count; more than 8 significant digits are refused.
    static const QRegularExpression hex(u"\\A([+-]?)(?:0[xX]|\\$|[xX])0*([0-9A-Fa-f]+)\\z"_s);
    static const QRegularExpression decimal(u"\\A([+-]?)0*([0-9]+)\\z"_s);
    if (const auto match = hex.match(text); match.hasMatch()) {
        const QString digits = match.captured(2);
        if (digits.size() > 8)
            return std::nullopt;
        const quint32 bits = digits.toUInt(nullptr, 16);
        // A negative hex value wraps in 32 bits: "-0x1" gives 0u - 1 = 0xFFFFFFFF, which reads as
        // -1.
        return qint32(match.captured(1) == u"-" ? 0u - bits : bits);
    }
    if (const auto match = decimal.match(text); match.hasMatch()) {
        const QString digits = match.captured(2);
        // Ten digits still fit in a qint64, so the range check below sees the true value.
        if (digits.size() > 10)
            return std::nullopt;
        const qint64 magnitude = digits.toLongLong();
        const qint64 value = match.captured(1) == u"-" ? -magnitude : magnitude;
        // "2147483648" is refused, while "-2147483648" is kept.
        if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            return std::nullopt;
        return qint32(value);
    }
    return std::nullopt;
}

// Two different fallbacks tell a parsed value from the fallback.
void checkInteger(const QString& text) {
    const qint32 a = parseIniInteger(text, 7);
    const qint32 b = parseIniInteger(text, -7);
    const auto expected = modelInteger(text);
    require(expected ? a == *expected && b == *expected : a == 7 && b == -7,
            "integers are parsed by the decimal and hexadecimal forms only");
}

// Every 32-bit value survives each form it can be written in.
void checkIntegerForms(qint32 value) {
    // For -1 the forms are "-1", "-0001", "0xffffffff", "$FFFFFFFF", "X00ffffffff" and "-0x1".
    const quint32 bits = quint32(value);
    const QStringList forms{QString::number(value),
                            (value < 0 ? u"-000"_s : u"+000"_s) + QString::number(qAbs(qint64(value))),
                            u"0x"_s + QString::number(bits, 16),
                            u"$"_s + QString::number(bits, 16).toUpper(),
                            u"X00"_s + QString::number(bits, 16),
                            u"-0x"_s + QString::number(0u - bits, 16)};
    for (const QString& form : forms)
        require(parseIniInteger(form, value ^ 1) == value, "a value reads back from each of its forms");
}

void checkReads(const IniFile& ini, const QList<Section>& sections) {
    // Caps the work per input at 15 named sections and 16 entries each.
    constexpr qsizetype maxNames = 16;
    const QString fallback = u"\u0001fallback"_s;
    // Starts at 1 to skip the unnamed section, which no read can reach.
    for (qsizetype s = 1; s < std::min(sections.size(), maxNames); ++s) {
        const Section& section = sections.at(s);
        QStringList keys{u"\u0001absent"_s};
        for (qsizetype k = 0; k < std::min(section.entries.size(), maxNames); ++k)
            keys << section.entries.at(k).first << section.entries.at(k).first.toUpper();
        // Each name is also asked in upper case, to check that matching ignores case.
        for (const QString& sectionName : {section.name, section.name.toUpper()}) {
            for (const QString& key : keys) {
                const QString value = ini.readString(sectionName, key, fallback);
                const auto expected = modelRead(sections, sectionName, key);
                require(value == expected.value_or(fallback),
                        "a read gives the first key of the first section");
                require(ini.readInteger(sectionName, key, 7) == parseIniInteger(expected.value_or(u""_s), 7),
                        "an integer read parses the string read");
                checkInteger(value);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString path = fuzz::scratchPath(u"settings.ini"_s);
    fuzz::writeFile(path, bytes);

    // The same file is loaded both as settings and as plain lines, so the model sees the very
    // lines the reader parsed.
    IniFile ini;
    require(ini.load(path).ok(), "a readable settings file loads");
    LineListFile lines;
    require(lines.load(path).ok(), "the same file loads as lines");
    checkReads(ini, sectionsOf(lines.lines()));

    // The whole input is also tried as integer text.
    checkInteger(fuzz::textOf(bytes));
    // The input's hash stands for an arbitrary 32-bit value to write in every form.
    checkIntegerForms(qint32(qHash(bytes)));
    return 0;
}
