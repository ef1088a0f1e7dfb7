// File names on disk, as the part header sends them and the day ledger records them. The input is
// a mode byte and the name: with the low bit set, the rest is UTF-16 text (see fuzz::textOf) turned
// into a file name; otherwise the rest is the name's bytes as they are, valid in no encoding or
// holding line breaks. The upper bits pick the read size. Names that a file can carry are also sent
// through a whole MultipartFileBody, read back piece by piece, with the input as the file's contents.
#include "fuzz_support.h"

#include "recordings/recording_name.h"
#include "upload/multipart_body.h"

#include <QDateTime>
#include <QStringDecoder>

#include <fcntl.h>
#include <unistd.h>

using namespace recordings;
using namespace upload;

using fuzz::require;

namespace {

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

// What a receiver that decodes every escape makes of the sent name.
QByteArray unescape(const QByteArray& escaped) {
    QByteArray bytes;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        bool hex = false;
        const int byte = escaped.mid(i + 1, 2).toInt(&hex, 16);
        if (escaped.at(i) == '%' && hex && escaped.size() >= i + 3) {
            bytes += char(byte);
            i += 2;
        } else {
            bytes += escaped.at(i);
        }
    }
    return bytes;
}

void checkNames(const QByteArray& name) {
    const QByteArray sent = partFileName(name);
    require(!sent.contains('"') && !sent.contains('\r') && !sent.contains('\n'),
            "a sent name can neither end the quoted value nor break the header line");
    require(isUtf8(sent), "a sent name is UTF-8 text");
    const QString recorded = ledgerName(name);
    require(!recorded.contains(u'\r') && !recorded.contains(u'\n'), "a recorded name fits one ledger line");
    if (needsEscapedRecord(name))
        require(recorded.toUtf8() == sent, "an escaped name is recorded as it is sent");
    else
        require(recorded == shownName(name), "an ordinary name is recorded as shown");
    if (!name.contains('%'))
        require(name.contains(unescape(sent)), "decoding the escapes gives back the name, trimmed");
}

bool canNameAFile(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0') &&
           name.size() <= 255;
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

// Files named by bytes that are no text cannot go through QFile.
void writeNamedFile(const QByteArray& path, const QByteArray& contents) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0 && ::write(fd, contents.constData(), size_t(contents.size())) == contents.size(),
            "the input can be written to a scratch file");
    ::close(fd);
}

void checkBody(const QByteArray& name, const QByteArray& contents, qint64 pieceSize) {
    const QByteArray path = QFile::encodeName(fuzz::scratchFolder()) + '/' + name;
    writeNamedFile(path, contents);
    const QByteArray boundary = multipartBoundary(QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0, 7)));
    MultipartFileBody body(path, boundary);
    require(body.isOpen(), "the file opens by its exact name");
    const QByteArray all = readAll(body, pieceSize);
    require(body.rewind() && readAll(body, all.size() + 1) == all, "a rewound body reads the same");
    ::unlink(path.constData());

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
    require(sentName == partFileName(name), "the name is sent escaped");
    require((head + tail).indexOf("\r\n--" + boundary) == head.size(),
            "only the closing delimiter is a delimiter outside the file's bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const QByteArray name =
        input.isEmpty() || (input.front() & 1) ? QFile::encodeName(fuzz::textOf(input)) : input.mid(1);
    checkNames(name);
    if (canNameAFile(name))
        checkBody(name, input, input.isEmpty() ? 1 : 1 + (quint8(input.front()) >> 1));
    return 0;
}
