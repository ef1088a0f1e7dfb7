/*
 * Builds an HTTP body out of three consecutive parts: an in-memory head holding the part's
 * headers, the file streamed from disk, and an in-memory tail holding the closing boundary. read
 * keeps one position running across all three and copies head bytes, then file bytes, then tail
 * bytes into the caller's buffer, hashing every file byte as it goes out. rewind resets the
 * position, the digest and the file offset, so a resend hashes afresh. The file size is fixed when
 * the body is built, and it sets both size() and where the tail begins.
 */
#include "upload/multipart_body.h"

#include "platform/platform.h"
#include "recordings/recording_name.h"

#include <algorithm>
#include <cstring>

namespace upload {

QByteArray multipartBoundary(const QDateTime& at) {
    // "MMddyyHHmmsszzz" gives 15 digits, so with the eight hyphens every boundary is 23 characters
    // long.
    return QByteArrayLiteral("--------") + at.toString(QStringLiteral("MMddyyHHmmsszzz")).toLatin1();
}

MultipartFileBody::MultipartFileBody(const QByteArray& path, const QByteArray& boundary,
                                     const QByteArray& partName) {
    // With no "/" in the path, lastIndexOf gives -1 and the +1 turns it into 0, so the whole path
    // becomes the name.
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    m_head = "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"myfile\"; filename=\"" +
             (partName.isEmpty() ? recordings::partFileName(name) : partName) + "\"\r\n" +
             "Content-Type: video/mp4\r\n" + "Content-Transfer-Encoding: binary\r\n" + "\r\n";
    m_tail = "\r\n--" + boundary + "--\r\n";
    // When the open fails, m_fileSize stays 0 and isOpen() reports false.
    if (platform::openRegularFile(m_file, path).ok())
        m_fileSize = m_file.size();
}

bool MultipartFileBody::isBeingWritten() const {
    return platform::isOpenForWritingElsewhere(m_file);
}

qint64 MultipartFileBody::size() const {
    return m_head.size() + m_fileSize + m_tail.size();
}

qint64 MultipartFileBody::read(char* buffer, qint64 maxBytes) {
    qint64 copied = 0;
    auto copyFrom = [&](const QByteArray& part, qint64 partStart) {
        // The offset is measured from the start of the part; a negative offset means the part is
        // not reached yet, and one at or past its size means it is already copied.
        const qint64 offset = m_position - partStart;
        if (offset < 0 || offset >= part.size() || copied == maxBytes)
            return;
        const qint64 count = std::min(part.size() - offset, maxBytes - copied);
        std::memcpy(buffer + copied, part.constData() + offset, size_t(count));
        copied += count;
        m_position += count;
    };
    copyFrom(m_head, 0);
    const qint64 fileStart = m_head.size();
    // File bytes are read only once the head is fully copied and the position falls inside the
    // file's span.
    if (copied < maxBytes && m_position >= fileStart && m_position < fileStart + m_fileSize) {
        const qint64 wanted = std::min(maxBytes - copied, fileStart + m_fileSize - m_position);
        const qint64 got = m_file.read(buffer + copied, wanted);
        // The length was announced up front: a file that shrank or failed cannot be completed.
        if (got <= 0)
            return -1;
        m_sentHash.addData(QByteArrayView(buffer + copied, got));
        m_hashedBytes += got;
        copied += got;
        m_position += got;
    }
    // The tail starts right after the file; with a 200-byte head and a 1000-byte file, it covers
    // positions 1200 onward.
    copyFrom(m_tail, fileStart + m_fileSize);
    return copied;
}

bool MultipartFileBody::rewind() {
    m_position = 0;
    m_sentHash.reset();
    m_hashedBytes = 0;
    // The outcome of the send depends on the seek: a file that cannot go back to 0 cannot be sent
    // again.
    return m_file.seek(0);
}

QByteArray MultipartFileBody::sentSha256() const {
    // The digest is given only when every file byte was hashed; after a partial send it stays
    // empty, and uploadFile treats that as a file that changed.
    return m_hashedBytes == m_fileSize ? m_sentHash.result().toHex() : QByteArray();
}

} // namespace upload
