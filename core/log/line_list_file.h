#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <QStringList>

#include "common/result.h"

#include <optional>

namespace logs {

// The encoding a line-list file was read in, and is written back in.
enum class TextEncoding { System, Utf8, Utf16LE, Utf16BE };
// How a file without a byte-order mark is read: in the system's code page, or as UTF-8 when its
// bytes are valid UTF-8 (what Notepad saves by default), else in the code page.
enum class UnmarkedText { SystemCodePage, Utf8WhenValid };

// A text file handled as a list of lines, read whole and written back whole. Each line keeps the
// bytes it was read from, so a line that is never changed goes back to disk exactly as it came,
// even when those bytes are not valid in the file's encoding. (Only a last line ending inside a
// UTF-16 code unit goes back as its text: its stray byte would shift every later line.)
class LineListFile {
public:
    // Reads the file at path.
    common::Result<void> load(const QString& path, UnmarkedText unmarked = UnmarkedText::SystemCodePage);
    // Writes every line with CR LF through a temporary file that replaces path.
    common::Result<void> save(const QString& path) const;
    // The bytes save() writes for a line appended with this text to a file in that encoding.
    static QByteArray lineBytes(const QString& text, TextEncoding encoding);

    qsizetype count() const { return m_lines.size(); }
    QStringList lines() const;
    void append(const QString& text);

    // name=value lines: a line belongs to name when it begins with name followed by "=",
    // compared without regard to letter case; the first such line counts.
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& value);
    // The same, where only a line giving name exactly, letter case included, is replaced.
    void setExactValue(const QString& name, const QString& value);

    TextEncoding encoding() const { return m_encoding; }

private:
    struct Line {
        QString text;
        QByteArray raw; // the bytes read, without the line break; empty once the text changed
        bool fromDisk = false;
    };
    std::optional<qsizetype> indexOfName(const QString& name) const;
    // Makes the line at index name=value.
    void replaceLine(qsizetype index, const QString& name, const QString& value);
    void indexLine(qsizetype index) const;

    QList<Line> m_lines;
    TextEncoding m_encoding = defaultEncoding();
    mutable QHash<QString, qsizetype> m_nameIndex; // folded name -> first line holding it
    mutable bool m_indexed = false;

    static TextEncoding defaultEncoding();
};

} // namespace logs
