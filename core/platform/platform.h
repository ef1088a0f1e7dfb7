#pragma once

#include "common/result.h"
#include "common/timings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// What the operating system gives: every system call of the program lives behind this header, one
// implementation per system (platform_posix.cpp, platform_windows.cpp) chosen by the build.
namespace platform {

// The executable's folder, without changing the current directory.
QString executableDirectory();

// Files the program creates from now on are writable by its group as well: the operators of one
// station share the log folder through a group, and each must be able to add to what another
// started. (Windows: the installer grants the station's users the log folder.)
void letGroupWriteNewFiles();

// Creates the folder and its missing parents.
common::Result<void> makeFolder(const QString& path);

// Tells one content of a file from another without reading it: a file replaced through a new one
// has another identity (device and inode; volume and file index), one written in place another size
// or other times.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 lastWriteNs = 0;
    qint64 lastChangeNs = 0; // moved by the system on every change; no program can set it back
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at path, links followed; nothing when it is not there or cannot be looked at.
std::optional<FileStamp> fileStamp(const QByteArray& path);

// Adds bytes at the end of the file at path and syncs them to disk, provided the file still has the
// stamp expected; when it is not, nothing is written and nothing comes back. A write that fails
// part-way is cut back, so the file keeps exactly what it held. On success: the file's new stamp.
common::Result<std::optional<FileStamp>> appendIfUnchanged(const QString& path, const FileStamp& expected,
                                                           QByteArrayView bytes);

// Opens file for reading at its exact path without ever waiting: only a regular file is opened (on
// POSIX a link to one as well; on Windows no link or other reparse point), so a named pipe or a
// device in the recordings cannot hold the caller. Fails when it is not there, not a regular file
// or cannot be read.
common::Result<void> openRegularFile(QFile& file, const QByteArray& path);

// True when another process holds the file, opened by openRegularFile, open for writing; such a file
// is still being recorded and must not be sent.
bool isOpenForWritingElsewhere(const QFile& file);

// A path or name as the system holds it: exact bytes, which need not be text in the file-name
// encoding (Windows: the UTF-16 name as UTF-8).
QByteArray nativePath(const QString& path);
// The name as text; bytes the file-name encoding cannot read become replacement characters.
QString nameText(const QByteArray& name);
// True when the name is text that the program's own files can hold: nameText gives back a text
// that names the same entry, and (Windows) the system's narrow code page, in which ledgers are
// written, holds every character of it.
bool isTextName(const QByteArray& name);

enum class EntryKind { Folder, File, Other };

struct FileStatus {
    EntryKind kind = EntryKind::Other; // File is a regular file; Other a pipe, socket, device, dead link
    qint64 size = 0;
    QDateTime lastWrite; // local time
};
// The status of what path names, links followed; nothing when it is not there (any more).
std::optional<FileStatus> fileStatus(const QByteArray& path);
// The status of a file opened by openRegularFile, whatever its name meanwhile.
std::optional<FileStatus> fileStatus(const QFile& opened);

// The names in a folder, without "." and "..", ordered as an operator reads a listing: by name
// without regard to letter case, then exactly.
struct FolderListing {
    bool opened = false; // false: the folder could not be opened (missing, not a folder, no access)
    QList<QByteArray> names;
    QString readFailure; // set when reading stopped part way; names holds what came before
};

// A folder held open, so that what is listed, examined and deleted inside it stays inside it even
// when its name is replaced by a link meanwhile.
class Folder {
public:
    enum class LastLink { Follow, Refuse };
    // Fails when path is not a folder that can be opened; with LastLink::Refuse also when its last
    // component is a symbolic link.
    static common::Result<Folder> open(const QString& path, LastLink lastLink);

    FolderListing list() const;
    // The entry's status, links followed; a link pointing nowhere is EntryKind::Other.
    std::optional<FileStatus> status(const QByteArray& name) const;
    // Removes the entry itself: a link is removed, never what it points at.
    common::Result<void> remove(const QByteArray& name) const;

    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    ~Folder();

private:
    struct Handle; // what the system gives for a folder held open
    explicit Folder(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};

// True when the last component of path is a symbolic link.
bool isSymbolicLink(const QString& path);

// Milliseconds since the system started, suspended time included: a clock nobody sets, against which
// a step of the wall clock shows.
qint64 millisecondsSinceBoot();
// The boot clock the timings name, or the system's when they name none.
inline qint64 millisecondsSinceBoot(const common::Timings& timings) {
    return timings.sinceBootMs ? timings.sinceBootMs() : millisecondsSinceBoot();
}

// Bytes the program may still write on the volume that holds path; nothing when the system cannot
// tell (the path is gone, the volume does not answer).
std::optional<qint64> freeBytes(const QString& path);

// Removes an empty folder. False when it stays for an ordinary reason (it still holds something,
// it is not a folder, it is gone); a failure for anything else.
common::Result<bool> removeFolderIfEmpty(const QString& path);

// The proxy settings of the system, as the current user has them (Windows: Internet Options or
// Group Policy; the machine's WinHTTP proxy when the user has none). Tried in this order.
struct SystemProxy {
    bool autoDetect = false; // find a configuration script on the network (WPAD)
    QString scriptUrl;       // the automatic configuration script's address
    QString proxy;           // "host:port", or per scheme "http=host:port;https=host:port"
    QString bypass;          // hosts reached directly: entries split by ";", "*" wildcards, "<local>"
};
// Nothing where the environment decides (POSIX: http_proxy and its kin, read by libcurl itself).
std::optional<SystemProxy> systemProxy();

// The proxies an automatic configuration names for url, as the script returns them (for example
// "proxy:8080; other:3128"), empty for a direct connection: the script at scriptUrl, or the one
// found on the network when scriptUrl is empty. Fails with the system's reason when there is no
// script or it cannot be run.
common::Result<QString> proxiesByAutoConfig(const QByteArray& url, const QString& scriptUrl);

} // namespace platform
