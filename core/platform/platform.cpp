#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString enterDirectory(const QString& dir) {
    QDir::setCurrent(dir);
    return QDir::currentPath();
}

QString executableDirectory() {
    return QCoreApplication::applicationDirPath();
}

namespace {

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

private:
    int m_fd;
};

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
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return false;
    while (const dirent* process = ::readdir(proc.get())) {
        const std::string pid = process->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string fdDir = "/proc/" + pid + "/fd";
        std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(fdDir.c_str()), ::closedir);
        if (!fds)
            continue;
        while (const dirent* fd = ::readdir(fds.get())) {
            struct stat opened {};
            if (fd->d_name[0] == '.' || ::stat((fdDir + "/" + fd->d_name).c_str(), &opened) != 0)
                continue;
            if (opened.st_dev == target.st_dev && opened.st_ino == target.st_ino &&
                fdinfoOpenForWriting("/proc/" + pid + "/fdinfo/" + fd->d_name))
                return true;
        }
    }
    return false;
}

} // namespace

bool isOpenForWritingElsewhere(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    FileDescriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    struct stat target {};
    if (file.get() < 0 || ::fstat(file.get(), &target) != 0)
        return false; // opening it for the upload will fail and say so
    // A read lease is granted only while no one holds the file open for writing. It is dropped
    // at once: holding it would make the kernel signal us when the recorder opens the file.
    if (::fcntl(file.get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(file.get(), F_SETLEASE, F_UNLCK);
        return false;
    }
    if (errno == EAGAIN)
        return true;
    return anyProcessWrites(target);
}

} // namespace platform
