#include "log/line_list_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringConverter>
#include <QThread>

namespace logs {

namespace {

QStringConverter::Encoding converterEncoding(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringConverter::Utf8;
    case TextEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TextEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case TextEncoding::System:
        break;
    }
    return QStringConverter::System;
}

QByteArray byteOrderMark(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return QByteArrayLiteral("\xEF\xBB\xBF");
    case TextEncoding::Utf16LE:
        return QByteArrayLiteral("\xFF\xFE");
    case TextEncoding::Utf16BE:
        return QByteArrayLiteral("\xFE\xFF");
    case TextEncoding::System:
        break;
    }
    return {};
}

TextEncoding markedEncodingOf(const QByteArray& bytes) {
    for (const auto encoding : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        if (bytes.startsWith(byteOrderMark(encoding)))
            return encoding;
    }
    return TextEncoding::System;
}

bool isUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8);
    // decode() converts only when its result becomes a string.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Line breaks are found per code unit, so a UTF-16 character whose bytes happen to be 0x0D or 0x0A
// never splits a line.
class CodeUnits {
public:
    CodeUnits(QByteArrayView bytes, TextEncoding encoding)
        : m_bytes(bytes),
          m_width(encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE ? 2 : 1),
          m_bigEndian(encoding == TextEncoding::Utf16BE) {}

    qsizetype width() const { return m_width; }
    bool has(qsizetype pos) const { return pos + m_width <= m_bytes.size(); }
    char16_t at(qsizetype pos) const {
        const auto byte = [this](qsizetype i) { return char16_t(quint8(m_bytes[i])); };
        if (m_width == 1)
            return byte(pos);
        return m_bigEndian ? char16_t(byte(pos) << 8 | byte(pos + 1))
                           : char16_t(byte(pos + 1) << 8 | byte(pos));
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_width;
    bool m_bigEndian;
};

// Splits at CR LF, LF or CR; a final break adds no empty line. Bytes left over after the last
// whole code unit stay with the last line.
QList<QByteArray> splitLines(QByteArrayView bytes, TextEncoding encoding) {
    const CodeUnits units(bytes, encoding);
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype pos = 0;
    while (units.has(pos)) {
        const char16_t unit = units.at(pos);
        if (unit != u'\r' && unit != u'\n') {
            pos += units.width();
            continue;
        }
        lines.append(bytes.sliced(start, pos - start).toByteArray());
        pos += units.width();
        if (unit == u'\r' && units.has(pos) && units.at(pos) == u'\n')
            pos += units.width();
        start = pos;
    }
    if (start < bytes.size())
        lines.append(bytes.sliced(start).toByteArray());
    return lines;
}

constexpr auto lineConverterFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// Writes lines as the file holds them: every line, the last one included, ends with CR LF.
class LineWriter {
public:
    explicit LineWriter(TextEncoding encoding)
        : m_encoder(converterEncoding(encoding), lineConverterFlags), m_lineBreak(m_encoder.encode(u"\r\n")) {
    }

    void addBytes(QByteArray& out, const QByteArray& raw) const {
        out += raw;
        out += m_lineBreak;
    }
    void addText(QByteArray& out, const QString& text) {
        out += m_encoder.encode(text);
        out += m_lineBreak;
    }

private:
    QStringEncoder m_encoder;
    QByteArray m_lineBreak;
};

} // namespace

common::Result<void> LineListFile::load(const QString& path, UnmarkedText unmarked) {
    *this = LineListFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return common::failure(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return common::failure(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));

    TextEncoding encoding = markedEncodingOf(bytes);
    const QByteArrayView body = QByteArrayView(bytes).sliced(byteOrderMark(encoding).size());
    if (encoding == TextEncoding::System && unmarked == UnmarkedText::Utf8WhenValid && isUtf8(body))
        encoding = TextEncoding::Utf8;
    QStringDecoder decoder(converterEncoding(encoding), lineConverterFlags);
    const qsizetype unitSize = CodeUnits(body, encoding).width();
    for (QByteArray& raw : splitLines(body, encoding)) {
        QString text = decoder.decode(raw);
        // A last line that ends inside a code unit goes back as its text: its bytes followed by a line
        // break would put every later code unit out of step.
        const bool wholeUnits = raw.size() % unitSize == 0;
        m_lines.append(Line{std::move(text), wholeUnits ? std::move(raw) : QByteArray(), wholeUnits});
    }
    m_encoding = encoding;
    return {};
}

common::Result<void> LineListFile::save(const QString& path) const {
    LineWriter writer(m_encoding);
    QByteArray bytes = byteOrderMark(m_encoding);
    for (const Line& line : m_lines) {
        if (line.fromDisk)
            writer.addBytes(bytes, line.raw);
        else
            writer.addText(bytes, line.text);
    }

    // QSaveFile writes a temporary file beside path, syncs it and renames it over path on commit;
    // until then the old file stays whole. Unbuffered, so that a full disk fails the write itself:
    // a failure found only when commit() flushes still renames the short file over path.
    // A rename over a file another program holds open for a moment (a virus scanner, a backup, someone
    // reading the ledger; Windows refuses it then) is tried again a little later.
    constexpr int kCommitTries = 3;
    constexpr unsigned long kCommitRetryMs = 200;
    for (int attempt = 1;; ++attempt) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return common::failure(
                QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
        if (file.write(bytes) != bytes.size())
            return common::failure(
                QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
        if (file.commit())
            return {};
        if (attempt == kCommitTries)
            return common::failure(
                QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
        QThread::msleep(kCommitRetryMs);
    }
}

QByteArray LineListFile::lineBytes(const QString& text, TextEncoding encoding) {
    QByteArray bytes;
    LineWriter(encoding).addText(bytes, text);
    return bytes;
}

QStringList LineListFile::lines() const {
    QStringList texts;
    texts.reserve(m_lines.size());
    for (const Line& line : m_lines)
        texts.append(line.text);
    return texts;
}

void LineListFile::append(const QString& text) {
    m_lines.append(Line{text, {}, false});
    if (m_indexed)
        indexLine(m_lines.size() - 1);
}

QString LineListFile::value(const QString& name) const {
    const auto index = indexOfName(name);
    return index ? m_lines.at(*index).text.mid(name.size() + 1) : QString();
}

void LineListFile::setExactValue(const QString& name, const QString& value) {
    const QString prefix = name + u'=';
    for (qsizetype index = 0; index < m_lines.size(); ++index) {
        if (m_lines.at(index).text.startsWith(prefix)) {
            replaceLine(index, name, value);
            return;
        }
    }
    append(prefix + value);
}

void LineListFile::setValue(const QString& name, const QString& value) {
    const auto index = indexOfName(name);
    if (!index) {
        append(name + u'=' + value);
        return;
    }
    replaceLine(*index, name, value);
}

void LineListFile::replaceLine(qsizetype index, const QString& name, const QString& value) {
    Line& line = m_lines[index];
    const bool valuesHoldEquals = line.text.indexOf(u'=', name.size() + 1) >= 0 || value.contains(u'=');
    line = Line{name + u'=' + value, {}, false};
    // Only a "=" inside the old or new value changes which longer names this line answers for;
    // such values are rare, so the index is simply rebuilt on the next lookup.
    if (valuesHoldEquals) {
        m_nameIndex.clear();
        m_indexed = false;
    }
}

std::optional<qsizetype> LineListFile::indexOfName(const QString& name) const {
    if (!m_indexed) {
        m_nameIndex.clear();
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            indexLine(i);
        m_indexed = true;
    }
    const auto found = m_nameIndex.constFind(name.toCaseFolded());
    if (found == m_nameIndex.cend())
        return std::nullopt;
    return *found;
}

// Every text before an "=" is a name the line answers for. Each is folded on its own, just as a name
// looked up is: Qt's folding can turn a lone surrogate into U+FFFD inside a text, never at its end.
void LineListFile::indexLine(qsizetype index) const {
    const QString& text = m_lines.at(index).text;
    for (qsizetype pos = text.indexOf(u'='); pos >= 0; pos = text.indexOf(u'=', pos + 1)) {
        const QString key = text.left(pos).toCaseFolded();
        if (!m_nameIndex.contains(key))
            m_nameIndex.insert(key, index);
    }
}

// A new file is written in the locale's code set; when that code set is UTF-8 the file gets the
// UTF-8 mark, so other programs on the station recognise it.
TextEncoding LineListFile::defaultEncoding() {
    static const TextEncoding encoding = [] {
        QStringEncoder system(QStringConverter::System);
        const QByteArray probe = system.encode(u"\u00E9\uAC00");
        return probe == QByteArrayLiteral("\xC3\xA9\xEA\xB0\x80") ? TextEncoding::Utf8 : TextEncoding::System;
    }();
    return encoding;
}

} // namespace logs
