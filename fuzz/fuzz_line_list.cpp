// Line-list files: the input is the whole file. It is loaded, written back unchanged and compared
// with the bytes it must give; then names taken from its own lines are looked up and set, each
// checked against a plain scan of the lines, and the changed file is written and read again.
#include "fuzz_support.h"

#include "log/line_list_file.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>
#include <utility>

using namespace logs;

using fuzz::require;
using namespace Qt::Literals::StringLiterals;

namespace {

struct Layout {
    QByteArray mark;
    qsizetype unitSize = 1;
    bool bigEndian = false;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
};

Layout layoutOf(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {"\xEF\xBB\xBF", 1, false, QStringConverter::Utf8};
    if (bytes.startsWith("\xFF\xFE"))
        return {"\xFF\xFE", 2, false, QStringConverter::Utf16LE};
    if (bytes.startsWith("\xFE\xFF"))
        return {"\xFE\xFF", 2, true, QStringConverter::Utf16BE};
    return {};
}

QByteArray unitBytes(char16_t unit, const Layout& layout) {
    if (layout.unitSize == 1)
        return QByteArray(1, char(unit));
    const char high = char(unit >> 8), low = char(unit & 0xFF);
    return layout.bigEndian ? QByteArray{} + high + low : QByteArray{} + low + high;
}

// The file as a save without changes must write it: the mark kept, each line break (CR LF, LF or
// CR, taken per code unit) written as CR LF, also after the last line, and every other byte kept,
// except in a last line that ends inside a code unit: that line is written as its decoded text.
QByteArray unchangedRewrite(const QByteArray& bytes) {
    const Layout layout = layoutOf(bytes);
    const QByteArray cr = unitBytes(u'\r', layout), lf = unitBytes(u'\n', layout);
    QByteArrayList lines;
    QByteArray line;
    for (qsizetype pos = layout.mark.size(); pos < bytes.size();) {
        const QByteArray unit = bytes.mid(pos, layout.unitSize);
        pos += unit.size();
        if (unit == cr || unit == lf) {
            if (unit == cr && bytes.mid(pos, layout.unitSize) == lf)
                pos += layout.unitSize;
            lines << std::exchange(line, {});
        } else {
            line += unit;
        }
    }
    if (!line.isEmpty())
        lines << line;
    if (!lines.isEmpty() && lines.last().size() % layout.unitSize != 0) {
        QStringDecoder decoder(layout.encoding,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        lines.last() = QStringEncoder(layout.encoding).encode(decoder.decode(lines.last()));
    }
    QByteArray written = layout.mark;
    for (const QByteArray& each : lines)
        written += each + cr + lf;
    return written;
}

// When the whole file is valid in its encoding, decoding it line by line or at once agrees.
void checkDecoding(const QByteArray& bytes, const QStringList& lines) {
    for (const QString& line : lines)
        require(!line.contains(u'\r') && !line.contains(u'\n'), "no line holds a line break");
    const Layout layout = layoutOf(bytes);
    QStringDecoder decoder(layout.encoding,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString whole = decoder.decode(QByteArrayView(bytes).sliced(layout.mark.size()));
    // Qt does not count a piece shorter than a code unit at the end as an error.
    if (decoder.hasError() || (bytes.size() - layout.mark.size()) % layout.unitSize != 0)
        return;
    whole.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    if (whole.endsWith(u'\n'))
        whole.chop(1);
    require(lines.join(u'\n') == whole && lines.isEmpty() == (bytes.size() == layout.mark.size()),
            "the lines are the decoded file split at its line breaks");
}

// The lookup rule spelled out: the first line that starts with the name, in any letter case,
// followed by "=".
std::optional<qsizetype> scanFor(const QStringList& lines, const QString& name) {
    const QString folded = name.toCaseFolded();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.size() > name.size() && line.at(name.size()) == u'=' &&
            line.left(name.size()).toCaseFolded() == folded)
            return i;
    }
    return std::nullopt;
}

QString scanValue(const QStringList& lines, const QString& name) {
    const auto index = scanFor(lines, name);
    return index ? lines.at(*index).mid(name.size() + 1) : QString();
}

// Names a line suggests: the text before its first and before its last "=", the whole line, and
// the first of these in capitals.
QStringList namesFrom(const QString& line) {
    QStringList names{line.left(line.indexOf(u'=')), line.left(line.lastIndexOf(u'=')), line};
    names << names.first().toUpper();
    return names;
}

void checkNames(LineListFile& file, QStringList lines) {
    constexpr qsizetype maxLines = 48;
    QStringList asked;
    for (qsizetype i = 0; i < std::min(lines.size(), maxLines); ++i) {
        const QStringList names = namesFrom(lines.at(i));
        for (const QString& name : names)
            require(file.value(name) == scanValue(lines, name), "a lookup finds what a scan finds");
        // The next line's text becomes the value, so values with "=" in them come up too.
        const QString& name = names.at(i % names.size());
        const QString value = lines.at((i + 1) % lines.size());
        file.setValue(name, value);
        const auto index = scanFor(lines, name);
        if (index)
            lines[*index] = name + u'=' + value;
        else
            lines.append(name + u'=' + value);
        require(file.value(name) == value, "a value set is the value found");
        asked << names;
    }
    require(file.lines() == lines, "setting a value changes one line, or appends one");
    for (const QString& name : asked)
        require(file.value(name) == scanValue(lines, name),
                "after changes, a lookup finds what a scan finds");

    const QString path = fuzz::scratchPath(u"changed.txt"_s);
    require(file.save(path).ok(), "the changed file saves");
    LineListFile reread;
    require(reread.load(path).ok(), "the changed file loads");
    require(reread.lines() == lines, "the changed file reads back as it was held");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString path = fuzz::scratchPath(u"lines.txt"_s);
    fuzz::writeFile(path, bytes);

    LineListFile file;
    require(file.load(path).ok(), "a readable file loads");
    const QString copy = fuzz::scratchPath(u"copy.txt"_s);
    require(file.save(copy).ok(), "an unchanged file saves");
    require(fuzz::readFile(copy) == unchangedRewrite(bytes), "an unchanged file is written back as read");

    const QStringList lines = file.lines();
    checkDecoding(bytes, lines);
    checkNames(file, lines);
    return 0;
}
