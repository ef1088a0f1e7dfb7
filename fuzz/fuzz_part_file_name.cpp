// File names in the multipart part header. The input is a mode byte (see fuzz::textOf; its upper
// bits also pick the read size) and the name. Names that a file can carry are also sent through a
// whole MultipartFileBody, read back piece by piece, with the input as the file's contents.
#include "fuzz_support.h"

#include "upload/multipart_body.h"

#include <QDateTime>

#include <algorithm>

using namespace common;
using namespace logs;
using namespace upload;

using fuzz::require;

namespace {

const QList<QPair<QByteArray, char>> escapes{{"%22", '"'}, {"%0D", '\r'}, {"%0A", '\n'}};

bool holdsEscapeSequence(const QByteArray& bytes) {
    const QByteArray upper = bytes.toUpper();
    for (const auto& [sequence, byte] : escapes) {
        if (upper.contains(sequence))
            return true;
    }
    return false;
}

// What a receiver that decodes the three escapes makes of the sent name.
QByteArray unescape(const QByteArray& escaped) {
    QByteArray bytes;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QByteArray next = escaped.mid(i, 3).toUpper();
        const auto found = std::find_if(escapes.cbegin(), escapes.cend(),
                                        [&](const auto& escape) { return escape.first == next; });
        if (found == escapes.cend()) {
            bytes += escaped.at(i);
        } else {
            bytes += found->second;
            i += 2;
        }
    }
    return bytes;
}

void checkEscaping(const QString& name) {
    const QByteArray escaped = escapePartFileName(name);
    require(!escaped.contains('"') && !escaped.contains('\r') && !escaped.contains('\n'),
            "an escaped name can neither end the quoted value nor break the header line");
    const QByteArray utf8 = name.toUtf8();
    if (!holdsEscapeSequence(utf8))
        require(unescape(escaped) == utf8, "decoding the escapes gives back the UTF-8 name");
}

bool canNameAFile(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0)) && QFile::encodeName(name).size() <= 255;
}

QByteArray readAll(MultipartFileBody& body, qint64 pieceSize) {
    QByteArray all;
    QByteArray piece(pieceSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = body.read(piece.data(), pieceSize);
        require(got >= 0 && got <= pieceSize, "a read gives a count within the buffer");
        if (got == 0)
            return all;
        all += piece.left(got);
    }
}

void checkBody(const QString& name, const QByteArray& contents, qint64 pieceSize) {
    const QString path = fuzz::scratchPath(name);
    fuzz::writeFile(path, contents);
    const QByteArray boundary = multipartBoundary(QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0, 7)));
    MultipartFileBody body(path, boundary);
    require(body.isOpen(), "the file opens");
    const QByteArray all = readAll(body, pieceSize);
    require(body.rewind() && readAll(body, all.size() + 1) == all, "a rewound body reads the same");
    QFile::remove(path);

    require(all.size() == body.size(), "the announced size is the size sent");
    const QByteArray tail = "\r\n--" + boundary + "--\r\n";
    require(all.endsWith(tail), "the body ends with the closing boundary");
    const qsizetype headSize = all.size() - contents.size() - tail.size();
    require(headSize > 0 && all.mid(headSize, contents.size()) == contents,
            "the file's bytes sit between the part header and the closing boundary");

    // The head is five CR LF-terminated lines and nothing else can end a line inside it.
    const QByteArray head = all.left(headSize);
    require(head.count('\r') == 5 && head.count('\n') == 5 && head.endsWith("\r\n\r\n"),
            "the part header is four lines and a blank line");
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray disposition = "Content-Disposition: form-data; name=\"myfile\"; filename=\"";
    require(lines.value(0) == "--" + boundary + '\r' && lines.value(2) == "Content-Type: video/mp4\r" &&
                lines.value(3) == "Content-Transfer-Encoding: binary\r" && lines.value(4) == "\r",
            "the fixed part header lines");
    const QByteArray& named = lines.at(1);
    require(named.startsWith(disposition) && named.endsWith("\"\r"), "the file name line");
    const QByteArray sentName = named.mid(disposition.size(), named.size() - disposition.size() - 2);
    require(sentName == escapePartFileName(name), "the name is sent escaped");
    require((head + tail).indexOf("\r\n--" + boundary) == head.size(),
            "only the closing delimiter is a delimiter outside the file's bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString name = fuzz::textOf(input);
    checkEscaping(name);
    if (canNameAFile(name))
        checkBody(name, input, input.isEmpty() ? 1 : 1 + (quint8(input.front()) >> 1));
    return 0;
}
