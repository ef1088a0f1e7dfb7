/*
 * Carries out the platform calls on POSIX systems with Linux features: stat and fstatat give
 * stamps and statuses, O_APPEND writes with fdatasync give guarded appends, read leases and /proc
 * answer the writer check, and an O_DIRECTORY descriptor behind Folder lets listing, status and
 * removal resolve names against the held folder. FileDescriptor and FolderHandle close what they
 * own on every return path, and a descriptor is handed to QFile only once QFile has taken it.
 * Failures come back as common::failure with the strerror text, while an absent file comes back as
 * an empty optional.
 */
#include "platform/folder_order.h"
#include "platform/platform.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The system's message for an errno value, decoded from the local 8-bit encoding.
QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns one descriptor and closes it on destruction unless release has handed it on; a negative
// value means nothing is held.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Leaves -1 behind, so the destructor closes nothing; used once QFile has taken the
    // descriptor.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

using FolderHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

// A DIR stream that closedir releases; null when opendir fails, which callers test before reading.
FolderHandle openFolder(const char* path) {
    return FolderHandle(::opendir(path), ::closedir);
}

// Reads the fdinfo text token by token until the "flags:" key, whose value is octal; any other
// line is skipped whole. Example: flags 02 masked with O_ACCMODE is O_RDWR, so true. A file that
// cannot be read gives false.
bool fdinfoOpenForWriting(const std::string& fdinfoPath) {
    std::ifstream info(fdinfoPath);
    std::string key;
    while (info >> key) {
        if (key == "flags:") {
            std::string flags;
            info >> flags;
            return (std::stoul(flags, nullptr, 8) & O_ACCMODE) != O_RDONLY;
        }
        std::getline(info, key);
    }
    return false;
}

// Walks the descriptors of every process we may look at; used where a lease is not available
// (another owner's file without the lease capability, or a file system without leases).
bool anyProcessWrites(const struct stat& target) {
    // Without /proc nothing can be looked at, and the file counts as not being written.
    const FolderHandle proc = openFolder("/proc");
    if (!proc)
        return false;
    while (const dirent* process = ::readdir(proc.get())) {
        const std::string pid = process->d_name;
        // Only entries named by digits alone are processes; /proc/self and the other files are
        // skipped.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string fdDir = "/proc/" + pid + "/fd";
        const FolderHandle fds = openFolder(fdDir.c_str());
        // A process that has ended, or whose descriptors may not be read, is passed over.
        if (!fds)
            continue;
        while (const dirent* fd = ::readdir(fds.get())) {
            struct stat opened {};
            // stat follows the fd link to the open file itself, so it matches by device and inode
            // even after a rename. Our own read-only descriptor matches too, but its flags show no
            // writing.
            if (fd->d_name[0] == '.' || ::stat((fdDir + "/" + fd->d_name).c_str(), &opened) != 0)
                continue;
            if (opened.st_dev == target.st_dev && opened.st_ino == target.st_ino &&
                fdinfoOpenForWriting("/proc/" + pid + "/fdinfo/" + fd->d_name))
                return true;
        }
    }
    return false;
}

// Times become nanoseconds since 1970: an st_mtim of 2 s and 500 ns gives 2000000500.
FileStamp stampOf(const struct stat& status) {
    return FileStamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                     qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                     qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

FileStatus statusOf(const struct stat& status) {
    const EntryKind kind = S_ISDIR(status.st_mode)   ? EntryKind::Folder
                           : S_ISREG(status.st_mode) ? EntryKind::File
                                                     : EntryKind::Other;
    // The nanoseconds are truncated: 3 s and 999999999 ns give 3999 ms.
    const qint64 ms = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return FileStatus{kind, qint64(status.st_size), QDateTime::fromMSecsSinceEpoch(ms)};
}

// Links are followed first; only when that finds nothing (ENOENT) is the entry itself looked at,
// so a link pointing nowhere yields the link's own status, which statusOf makes EntryKind::Other,
// while a name that is not there at all fails both and gives nothing.
std::optional<FileStatus> statusAt(int folderFd, const QByteArray& name) {
    struct stat status {};
    if (::fstatat(folderFd, name.constData(), &status, 0) != 0 &&
        (errno != ENOENT || ::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0))
        return std::nullopt;
    return statusOf(status);
}

// A recorder that opens the file for writing while we hold the lease makes the kernel send SIGIO,
// whose default action ends the process; nothing here wants that signal, so it is ignored for good.
void ignoreLeaseBreakSignal() {
    // The static makes the disposition be set once, on the first call, however many threads ask.
    static const bool ignored = [] { return std::signal(SIGIO, SIG_IGN) != SIG_ERR; }();
    Q_UNUSED(ignored);
}

} // namespace

void letGroupWriteNewFiles() {
    // umask returns the mask it replaces; that mask is set again with group read and write
    // cleared, so new files may carry those bits. Example: 022 becomes 002.
    const mode_t mask = ::umask(0);
    ::umask(mask & ~mode_t(S_IWGRP | S_IRGRP));
}

std::optional<FileStamp> fileStamp(const QByteArray& path) {
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return stampOf(status);
}

common::Result<std::optional<FileStamp>> appendIfUnchanged(const QString& path, const FileStamp& expected,
                                                           QByteArrayView bytes) {
    const auto failed = [&path](int error) {
        return common::failure(QStringLiteral("Cannot write file \"%1\". %2").arg(path, errorText(error)));
    };
    // No O_CREAT: a missing file fails the open and, like a changed stamp, gives an empty optional
    // rather than a failure. The stamp comes from the opened descriptor, so the file written is
    // the file compared.
    FileDescriptor file(::open(nativePath(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || stampOf(status) != expected)
        return std::optional<FileStamp>();
    // write may take fewer bytes than asked; the loop resumes after what was written, and EINTR
    // retries the same write.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::write(file.get(), bytes.data() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        // A write of nothing counts as a full disk; the file is cut back to the size it had when
        // its stamp matched.
        if (count <= 0) {
            const int error = count < 0 ? errno : ENOSPC;
            [[maybe_unused]] const int cut = ::ftruncate(file.get(), expected.size);
            return failed(error);
        }
        written += count;
    }
    // fdatasync puts the bytes on disk before the new stamp is read; should either fail, the
    // append is cut back as well.
    if (::fdatasync(file.get()) != 0 || ::fstat(file.get(), &status) != 0) {
        const int error = errno;
        [[maybe_unused]] const int cut = ::ftruncate(file.get(), expected.size);
        return failed(error);
    }
    return std::optional<FileStamp>(stampOf(status));
}

// The type is checked on the opened descriptor, so what is read is what was checked; O_NOCTTY
// keeps a terminal device from becoming the controlling terminal.
common::Result<void> openRegularFile(QFile& file, const QByteArray& path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer, for ever if none comes.
    FileDescriptor opened(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (opened.get() < 0 || ::fstat(opened.get(), &status) != 0)
        return common::failure(errorText(errno));
    if (!S_ISREG(status.st_mode))
        return common::failure(QStringLiteral("not a regular file"));
    ::fcntl(opened.get(), F_SETFL, ::fcntl(opened.get(), F_GETFL) & ~O_NONBLOCK);
    // O_NONBLOCK is cleared just before, so reads on the regular file block normally. QFile closes
    // the descriptor from here on; before it has taken it, FileDescriptor closes it on each
    // failure.
    if (!file.open(opened.get(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return common::failure(file.errorString());
    opened.release();
    return {};
}

bool isOpenForWritingElsewhere(const QFile& file) {
    ignoreLeaseBreakSignal();
    const int fd = file.handle();
    struct stat target {};
    if (::fstat(fd, &target) != 0)
        return false;
    // A read lease is granted only while no one holds the file open for writing. It is dropped
    // at once: holding it would make the kernel signal us when the recorder opens the file.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    // EAGAIN: the lease was refused because someone holds the file open for writing.
    if (errno == EAGAIN)
        return true;
    return anyProcessWrites(target);
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString nameText(const QByteArray& name) {
    return QFile::decodeName(name);
}

bool isTextName(const QByteArray& name) {
    // A name is text when decoding and encoding again gives back the same bytes; bytes turned into
    // replacement characters do not come back.
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

std::optional<FileStatus> fileStatus(const QByteArray& path) {
    return statusAt(AT_FDCWD, path);
}

std::optional<FileStatus> fileStatus(const QFile& opened) {
    struct stat status {};
    if (::fstat(opened.handle(), &status) != 0)
        return std::nullopt;
    return statusOf(status);
}

// Owns the descriptor that Folder keeps open; it is closed once, when the Folder holding it goes.
struct Folder::Handle {
    explicit Handle(int opened) : fd(opened) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int fd;
};

common::Result<Folder> Folder::open(const QString& path, LastLink lastLink) {
    // With Refuse, O_NOFOLLOW fails the open when the last component is a symbolic link;
    // O_DIRECTORY fails it for anything but a folder.
    const int noFollow = lastLink == LastLink::Refuse ? O_NOFOLLOW : 0;
    // O_NONBLOCK: should the name be a pipe after all, the open must not wait for a writer.
    const int fd =
        ::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | noFollow);
    if (fd < 0)
        return common::failure(errorText(errno));
    return Folder(std::make_unique<Handle>(fd));
}

Folder::Folder(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

Folder::Folder(Folder&& other) noexcept = default;

Folder::~Folder() = default;

FolderListing Folder::list() const {
    FolderListing listing;
    // The stream gets its own descriptor, so this one stays usable for the entries.
    const int streamFd = ::fcntl(m_handle->fd, F_DUPFD_CLOEXEC, 0);
    // fdopendir takes over the duplicate, which closedir then closes; only when fdopendir fails is
    // it closed by hand.
    const FolderHandle folder(streamFd < 0 ? nullptr : ::fdopendir(streamFd), ::closedir);
    if (!folder) {
        if (streamFd >= 0)
            ::close(streamFd);
        return listing;
    }
    ::rewinddir(folder.get()); // the duplicate shares its position with every earlier listing
    listing.opened = true;
    for (;;) {
        // A null readdir means either the end or an error, and only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (!entry) {
            if (errno != 0)
                listing.readFailure = errorText(errno);
            break;
        }
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            listing.names.append(name);
    }
    sortAsOperatorsRead(listing.names);
    return listing;
}

std::optional<FileStatus> Folder::status(const QByteArray& name) const {
    return statusAt(m_handle->fd, name);
}

common::Result<void> Folder::remove(const QByteArray& name) const {
    // Flag 0 removes a non-folder entry only, so a folder fails here; a link is unlinked itself.
    if (::unlinkat(m_handle->fd, name.constData(), 0) == 0)
        return {};
    return common::failure(errorText(errno));
}

bool isSymbolicLink(const QString& path) {
    struct stat status {};
    return ::lstat(nativePath(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

common::Result<bool> removeFolderIfEmpty(const QString& path) {
    if (::rmdir(nativePath(path).constData()) == 0)
        return true;
    const int error = errno;
    // A non-empty folder may give ENOTEMPTY or EEXIST; both count as ordinary.
    if (error == ENOTEMPTY || error == EEXIST || error == ENOTDIR || error == ENOENT)
        return false;
    return common::failure(errorText(error));
}

qint64 millisecondsSinceBoot() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::optional<qint64> freeBytes(const QString& path) {
    struct statvfs volume {};
    if (::statvfs(nativePath(path).constData(), &volume) != 0)
        return std::nullopt;
    // f_bavail counts blocks free to unprivileged users, times the fragment size: 1000 blocks of
    // 4096 bytes give 4096000.
    return qint64(volume.f_bavail) * qint64(volume.f_frsize);
}

std::optional<SystemProxy> systemProxy() {
    return std::nullopt;
}

common::Result<QString> proxiesByAutoConfig(const QByteArray&, const QString&) {
    return common::failure(QStringLiteral("automatic proxy configuration is Windows' alone"));
}

} // namespace platform
