#pragma once

#include "http/http_client.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QString>

namespace upload {

// The boundary of one upload: eight hyphens and the local time as "mmddyyhhnnsszzz".
QByteArray multipartBoundary(const QDateTime& at);

// A multipart/form-data body with one file part named "myfile", read from the file as it is
// sent; the file is never held in memory.
class MultipartFileBody : public http::BodySource {
public:
    // Opens the file at its exact path, never waiting on it: only a regular file opens. The part
    // carries partName, or when that is empty the file's name as recordings::partFileName gives it.
    // Check isOpen() before sending.
    MultipartFileBody(const QByteArray& path, const QByteArray& boundary, const QByteArray& partName = {});

    bool isOpen() const { return m_file.isOpen(); }
    // True when another process holds the open file for writing.
    bool isBeingWritten() const;
    // The open file's size and last write.
    std::optional<platform::FileStatus> status() const { return platform::fileStatus(m_file); }

    // The file's part of the body: its size when it was opened.
    qint64 fileSize() const { return m_fileSize; }
    // The SHA-256 of the file's bytes as they went out, hex; empty until all of them did.
    QByteArray sentSha256() const;
    qint64 size() const override;
    qint64 read(char* buffer, qint64 maxBytes) override;
    bool rewind() override;

private:
    QFile m_file;
    QByteArray m_head;
    QByteArray m_tail;
    qint64 m_fileSize = 0;
    qint64 m_position = 0;
    // Fed as the bytes go out, so the digest is of what was sent, not of a second read.
    QCryptographicHash m_sentHash{QCryptographicHash::Sha256};
    qint64 m_hashedBytes = 0;
};

} // namespace upload
