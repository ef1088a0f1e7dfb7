/*
 * Walks the clip's top-level boxes from offset 0. For each box it reads at most 16 header bytes,
 * checks the four type bytes, and jumps ahead by the box's size to the next header, until the
 * position lands exactly on the file's end. A header too short to read, a size that overruns the
 * end, or a type outside printable ASCII fails with a reason from upload_texts, and the first box
 * must also have one of the listed types. After the walk, success needs a `moov` box somewhere,
 * and a clip of more than boxLimit boxes passes unjudged.
 */
#include "upload/mp4_boxes.h"

#include "upload/upload_texts.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace upload {

namespace {

constexpr qint64 headerSize = 8;
constexpr qint64 largeHeaderSize = 16;
// Far more boxes than a recorder writes into one clip, even cut into fragments; a file with more is
// left unjudged rather than read header by header to its end.
constexpr int boxLimit = 10000;

// The boxes a file of this family can begin with; anything else is not an MP4 clip at all.
constexpr std::array<const char*, 7> firstBoxTypes = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};

// Each of the four type bytes must be printable ASCII, from space (0x20) to tilde (0x7E).
bool isBoxType(QByteArrayView type) {
    return std::all_of(type.begin(), type.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool isFirstBoxType(QByteArrayView type) {
    return std::any_of(firstBoxTypes.begin(), firstBoxTypes.end(),
                       [type](const char* known) { return type == QByteArrayView(known); });
}

} // namespace

common::Result<void> CheckMp4Boxes(QIODevice& clip) {
    const qint64 end = clip.size();
    if (end == 0)
        return common::failure(upload_texts::emptyClip);
    bool moovSeen = false;
    qint64 position = 0;
    for (int box = 0; position < end; ++box) {
        if (box == boxLimit)
            return {};
        if (!clip.seek(position))
            return common::failure(upload_texts::clipNotRead);
        // Asks for min(16, bytes left), so a box near the end can still be read; with 10 bytes
        // left, exactly 10 are requested.
        const QByteArray header = clip.read(std::min(largeHeaderSize, end - position));
        // A read shorter than the count requested means the device failed, since the request never
        // goes past the end.
        if (header.size() != std::min(largeHeaderSize, end - position))
            return common::failure(upload_texts::clipNotRead);
        const bool first = box == 0;
        // Fewer than 8 bytes cannot hold a size and a type; at the very start that means the file
        // is no MP4 at all.
        if (header.size() < headerSize)
            return common::failure(first ? upload_texts::notMp4 : upload_texts::truncatedBox);
        const QByteArrayView type = QByteArrayView(header).sliced(4, 4);
        if (first && !isFirstBoxType(type))
            return common::failure(upload_texts::notMp4);
        if (!isBoxType(type))
            return common::failure(upload_texts::invalidBox);

        const quint32 size = qFromBigEndian<quint32>(header.constData());
        quint64 boxSize = size;
        // Size 0 means the box runs to the end of the file, so the loop stops after this box.
        if (size == 0) {
            boxSize = quint64(end - position);
        } else if (size == 1) {
            if (header.size() < largeHeaderSize)
                return common::failure(upload_texts::truncatedBox);
            boxSize = qFromBigEndian<quint64>(header.constData() + headerSize);
            if (boxSize < quint64(largeHeaderSize))
                return common::failure(upload_texts::invalidBox);
        } else if (size < headerSize) {
            return common::failure(upload_texts::invalidBox);
        }
        // With end 100, position 90 and a box size of 20, the box would need 10 more bytes than
        // the file has.
        if (boxSize > quint64(end - position))
            return common::failure(upload_texts::truncatedBox);
        moovSeen = moovSeen || type == QByteArrayView("moov");
        // boxSize is at most end - position here, so the cast fits and the position never passes
        // the end.
        position += qint64(boxSize);
    }
    if (!moovSeen)
        return common::failure(upload_texts::noMoov);
    return {};
}

} // namespace upload
