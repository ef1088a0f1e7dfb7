#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <sys/time.h>

// Day folders whose files carry a chosen last-write time, so the settle rule is met or missed to
// the millisecond without waiting. Shared by the recordings tests and the upload-list benchmark.

inline bool setLastWrite(const QString& path, const QDateTime& at) {
    const qint64 ms = at.toMSecsSinceEpoch();
    const timeval stamp{time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)};
    const timeval times[2] = {stamp, stamp};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeClip(const QString& path, const QDateTime& lastWrite) {
    return writeBytes(path, QByteArrayLiteral("ftypisom")) && setLastWrite(path, lastWrite);
}
