#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QtEndian>

// Day folders whose files carry a chosen last-write time, so the settle rule is met or missed to
// the millisecond without waiting. Shared by the recordings tests and the upload-list benchmark.

// Windows sets a file's times only through a handle that may write them.
inline bool setLastWrite(const QString& path, const QDateTime& at) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) &&
           file.setFileTime(at, QFileDevice::FileModificationTime);
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One MP4 box: its 32-bit size, its type, then the payload.
inline QByteArray mp4Box(const char* type, const QByteArray& payload = {}) {
    QByteArray box(4, '\0');
    qToBigEndian(quint32(8 + payload.size()), box.data());
    return box + QByteArray(type, 4) + payload;
}

// A clip whose top-level boxes are whole, as a recorder writes them: ftyp, the media data (here the
// payload), then moov. Test clips have this shape, so the box check before each upload passes them.
inline QByteArray mp4Clip(const QByteArray& payload = {}) {
    return mp4Box("ftyp", QByteArrayLiteral("isom\0\0\x02\0isommp41")) + mp4Box("mdat", payload) +
           mp4Box("moov", mp4Box("mvhd", QByteArray(100, '\0')));
}

inline bool writeClip(const QString& path, const QDateTime& lastWrite) {
    return writeBytes(path, mp4Clip()) && setLastWrite(path, lastWrite);
}
