#pragma once

#include "common/result.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// What the operating system gives: every system call of the program lives behind this header, so
// a port to another system replaces this folder.
namespace platform {

// Paths are joined by plain concatenation with this separator and never normalised.
inline const QString separator = QStringLiteral("/");

// Makes dir the current directory and returns it as the system reports it.
QString enterDirectory(const QString& dir);

// The executable's folder, without changing the current directory.
QString executableDirectory();

// Files the program creates from now on are writable by its group as well: the operators of one
// workstation share the log folder through a group, and each must be able to add to what another
// started.
void letGroupWriteNewFiles();

// Creates the folder and its missing parents.
common::Result<void> makeFolder(const QString& path);

// Tells one version of a file from the next without reading it: the same file (device and inode),
// its length and the times of its last changes.
struct FileVersion {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileVersion&) const = default;
};
// The version of the file at path, links followed; nothing when it cannot be looked at.
std::optional<FileVersion> fileVersion(const QString& path);

// Adds bytes at the end of the file at path and syncs them to disk, provided the file is still the
// version expected; when it is not, nothing is written and nothing comes back. A write that fails
// part-way is cut back, so the file keeps exactly what it held. On success: the file's new version.
common::Result<std::optional<FileVersion>> appendIfUnchanged(const QString& path, const FileVersion& expected,
                                                             QByteArrayView bytes);

// True when another process holds the file open for writing; such a file is still being
// recorded and must not be sent.
bool isOpenForWritingElsewhere(const QString& path);

// The names in a folder, in the order the system yields them, without "." and "..".
struct FolderListing {
    bool opened = false; // false: the folder could not be opened (missing, not a folder, no access)
    QString openFailure; // why it could not be opened
    QStringList names;
    QString readFailure; // set when reading stopped part way; names holds what came before
};
FolderListing listFolder(const QString& dir);

struct FileStatus {
    bool isFolder = false;
    QDateTime lastWrite; // local time
};
// The status of what path names, links followed; nothing when it is not there (any more).
std::optional<FileStatus> fileStatus(const QString& path);

// What tells one content of a file from another without reading it: a file replaced through a new
// one has another identity, one written in place another size or other times.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 lastWriteNs = 0;
    qint64 lastChangeNs = 0; // moved by the system on every change; no program can set it back
    bool operator==(const FileStamp&) const = default;
};
// The stamp of what path names, links followed; nothing when it is not there (any more).
std::optional<FileStamp> fileStamp(const QString& path);

// Removes an empty folder. False when it stays for an ordinary reason (it still holds something,
// it is not a folder, it is gone); a failure for anything else.
common::Result<bool> removeFolderIfEmpty(const QString& path);

} // namespace platform
