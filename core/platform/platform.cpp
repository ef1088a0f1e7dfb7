/*
 * POSIX and Linux implementations of the platform calls: folder listing, file versions and stamps,
 * appending to a file only while it is unchanged, and telling whether another process holds a file
 * open for writing. Paths pass through QFile's native encoding, and failures carry the errno text.
 * The write check tries a read lease first and walks /proc only when the lease is refused for a
 * reason other than a writer.
 */
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString errorText(int error) {
    // strerror's text is in the locale's encoding, so it is decoded as local 8-bit.
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    // A negative descriptor, as from a failed open, is never closed, so the result of open can be
    // wrapped before it is checked.
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

using FolderHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

FolderHandle openFolder(const char* path) {
    return FolderHandle(::opendir(path), ::closedir);
}

// Reads the fdinfo text key by key; the value after flags: holds the descriptor's open flags in
// octal, and any access mode but read-only counts as writing. Text without that key counts as not
// written.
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
    const FolderHandle proc = openFolder("/proc");
    if (!proc)
        return false;
    while (const dirent* process = ::readdir(proc.get())) {
        const std::string pid = process->d_name;
        // Only entries of /proc whose names are all digits are processes; the rest are skipped.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string fdDir = "/proc/" + pid + "/fd";
        const FolderHandle fds = openFolder(fdDir.c_str());
        if (!fds)
            continue;
        while (const dirent* fd = ::readdir(fds.get())) {
            struct stat opened {};
            // stat through the fd link reaches the opened file itself, so device and inode
            // identify it; a descriptor that vanished meanwhile or cannot be looked at is skipped.
            if (fd->d_name[0] == '.' || ::stat((fdDir + "/" + fd->d_name).c_str(), &opened) != 0)
                continue;
            if (opened.st_dev == target.st_dev && opened.st_ino == target.st_ino &&
                fdinfoOpenForWriting("/proc/" + pid + "/fdinfo/" + fd->d_name))
                return true;
        }
    }
    return false;
}

FileVersion versionOf(const struct stat& status) {
    // Times become nanoseconds since the epoch; a change in device, inode, size, modification time
    // or status-change time makes a different version.
    return FileVersion{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                       qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                       qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

// A recorder that opens the file for writing while we hold the lease makes the kernel send SIGIO,
// whose default action ends the process; nothing here wants that signal, so it is ignored for good.
void ignoreLeaseBreakSignal() {
    static const bool ignored = [] { return std::signal(SIGIO, SIG_IGN) != SIG_ERR; }();
    Q_UNUSED(ignored);
}

} // namespace

QString enterDirectory(const QString& dir) {
    QDir::setCurrent(dir);
    return QDir::currentPath();
}

QString executableDirectory() {
    return QCoreApplication::applicationDirPath();
}

void letGroupWriteNewFiles() {
    // umask can only be read by setting it, so it is set to 0 and at once replaced by the old mask
    // without its group read and write bits, letting the group read and write new files.
    const mode_t mask = ::umask(0);
    ::umask(mask & ~mode_t(S_IWGRP | S_IRGRP));
}

common::Result<void> makeFolder(const QString& path) {
    if (QDir().mkpath(path))
        return {};
    return common::failure(QStringLiteral("Cannot create folder \"%1\"").arg(path));
}

std::optional<FileVersion> fileVersion(const QString& path) {
    struct stat status {};
    if (::stat(nativePath(path).constData(), &status) != 0)
        return std::nullopt;
    return versionOf(status);
}

common::Result<std::optional<FileVersion>> appendIfUnchanged(const QString& path, const FileVersion& expected,
                                                             QByteArrayView bytes) {
    const auto failed = [&path](int error) {
        return common::failure(QStringLiteral("Cannot write file \"%1\". %2").arg(path, errorText(error)));
    };
    FileDescriptor file(::open(nativePath(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC));
    struct stat status {};
    // A file that cannot be opened, or is no longer the expected version, yields an empty answer
    // rather than a failure, and OperationLog then rewrites it.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || versionOf(status) != expected)
        return std::optional<FileVersion>();
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::write(file.get(), bytes.data() + written, size_t(bytes.size() - written));
        // A write interrupted by a signal is retried; a write of zero bytes is taken as a full
        // disk.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = count < 0 ? errno : ENOSPC;
            // Cutting back to the expected size removes a partial entry, so the file stays at the
            // version it had.
            [[maybe_unused]] const int cut = ::ftruncate(file.get(), expected.size);
            return failed(error);
        }
        written += count;
    }
    if (::fdatasync(file.get()) != 0 || ::fstat(file.get(), &status) != 0) {
        const int error = errno;
        [[maybe_unused]] const int cut = ::ftruncate(file.get(), expected.size);
        return failed(error);
    }
    // The stat taken after syncing gives the version that the next append has to find.
    return std::optional<FileVersion>(versionOf(status));
}

bool isOpenForWritingElsewhere(const QString& path) {
    ignoreLeaseBreakSignal();
    FileDescriptor file(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    struct stat target {};
    if (file.get() < 0 || ::fstat(file.get(), &target) != 0)
        return false; // opening it for the upload will fail and say so
    // A read lease is granted only while no one holds the file open for writing. It is dropped
    // at once: holding it would make the kernel signal us when the recorder opens the file.
    if (::fcntl(file.get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(file.get(), F_SETLEASE, F_UNLCK);
        return false;
    }
    // EAGAIN means the file is open for writing somewhere; any other refusal leaves the lease
    // unusable, and the /proc walk decides.
    if (errno == EAGAIN)
        return true;
    return anyProcessWrites(target);
}

FolderListing listFolder(const QString& dir) {
    FolderListing listing;
    const FolderHandle folder = openFolder(nativePath(dir).constData());
    if (!folder) {
        listing.openFailure = errorText(errno);
        return listing;
    }
    listing.opened = true;
    for (;;) {
        // errno is cleared before each readdir because a null result means both end of folder and
        // error, and only errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (!entry) {
            if (errno != 0)
                listing.readFailure = errorText(errno);
            return listing;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            listing.names.append(name);
    }
}

std::optional<FileStatus> fileStatus(const QString& path) {
    struct stat status {};
    if (::stat(nativePath(path).constData(), &status) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become whole milliseconds: 5 s and 2500000 ns give 5002 ms.
    const qint64 ms = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return FileStatus{S_ISDIR(status.st_mode), QDateTime::fromMSecsSinceEpoch(ms)};
}

std::optional<FileStamp> fileStamp(const QString& path) {
    struct stat status {};
    if (::stat(nativePath(path).constData(), &status) != 0)
        return std::nullopt;
    const auto ns = [](const timespec& time) { return qint64(time.tv_sec) * 1000000000 + time.tv_nsec; };
    return FileStamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                     ns(status.st_mtim), ns(status.st_ctim)};
}

common::Result<bool> removeFolderIfEmpty(const QString& path) {
    if (::rmdir(nativePath(path).constData()) == 0)
        return true;
    const int error = errno;
    // A folder that is not empty (also reported as EEXIST), is not a folder, or is already gone
    // gives false; any other error is a failure with its text.
    if (error == ENOTEMPTY || error == EEXIST || error == ENOTDIR || error == ENOENT)
        return false;
    return common::failure(errorText(error));
}

} // namespace platform
