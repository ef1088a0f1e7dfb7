#pragma once

#include "http/http_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

namespace upload {

// The boundary of one upload: eight hyphens and the local time as "mmddyyhhnnsszzz".
QByteArray multipartBoundary(const QDateTime& at);

// The file name as it goes into the part header: UTF-8, with '"', CR and LF percent-escaped so a
// name can neither end the quoted value nor start a header of its own.
QByteArray escapePartFileName(const QString& fileName);

// A multipart/form-data body with one file part named "myfile", read from the file as it is
// sent; the file is never held in memory.
class MultipartFileBody : public http::BodySource {
public:
    // Opens the file; check isOpen() before sending.
    MultipartFileBody(const QString& path, const QByteArray& boundary);

    bool isOpen() const { return m_file.isOpen(); }

    qint64 size() const override;
    qint64 read(char* buffer, qint64 maxBytes) override;
    bool rewind() override;

private:
    QFile m_file;
    QByteArray m_head;
    QByteArray m_tail;
    qint64 m_fileSize = 0;
    qint64 m_position = 0;
};

} // namespace upload
