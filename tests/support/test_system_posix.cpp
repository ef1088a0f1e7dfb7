/*
 * Carries out the test_system declarations on Linux with POSIX and Linux calls. Most why...
 * functions give nullptr, as the system can set those cases up; the system store and proxy
 * settings report a reason instead, and their setters fail. A Socket keeps its descriptor in the
 * intptr_t handle, read back through fdOf, and every descriptor opened here is marked
 * close-on-exec. DeletionBlock and FileSizeLimit undo in their destructors what their constructors
 * changed.
 */
#include "test_system.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace test_system {

namespace {

// QFile::encodeName gives the bytes the file system expects for a path, the same ones QFile itself
// uses.
QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Reads the inode flags and writes them back with only FS_IMMUTABLE_FL set or cleared; it fails on
// a file system without these ioctls or for a process that may not change the flag.
bool setImmutable(const QString& path, bool immutable) {
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    // The second ioctl runs only when the first succeeded, and its new flags are computed from the
    // value just read.
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      ::ioctl(fd, FS_IOC_SETFLAGS,
                              &(flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL)) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

// Port 0 lets bind pick any free port; port and address are both put in network byte order.
sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int fdOf(std::intptr_t handle) {
    return int(handle);
}

} // namespace

const char* whyNamesIgnoreCase() {
    return nullptr;
}

// The superuser passes every permission check, so a test relying on a read-only folder skips under
// root.
const char* whyPermissionsDoNotBind() {
    return ::geteuid() == 0 ? "permissions do not bind the superuser" : nullptr;
}

// tzset makes the C library reread TZ at once, so local-time conversions in this process use the
// new zone.
void useZoneWithDaylightSaving() {
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
}

const char* whyUntrustedCertificatesPass() {
    return nullptr;
}

const char* whyShownFolderIsNotSeen() {
    return nullptr;
}

bool setFolderLastWrite(const QString& path, const QDateTime& at) {
    const qint64 ms = at.toMSecsSinceEpoch();
    // The milliseconds split into seconds and microseconds: 1500 ms gives 1 s and 500000 us;
    // access and modification times get the same stamp.
    const timeval stamp{time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)};
    const timeval times[2] = {stamp, stamp};
    return ::utimes(nativePath(path).constData(), times) == 0;
}

// Takes the first word after the label of a line such as "VmRSS:     12345 kB"; 0 when the file or
// the line is missing.
qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

const char* whyNoFileSizeLimit() {
    return nullptr;
}

// Only the soft limit changes, so the destructor can restore it; SIGXFSZ is ignored so a write
// past the limit fails with an error instead of ending the process.
FileSizeLimit::FileSizeLimit(qint64 bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_saved = limit.rlim_cur;
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Rereads the limits so the hard one stays as it now is, and only the soft one goes back to the
// saved value.
FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_saved);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}

const char* whyNoByteNames() {
    return nullptr;
}

bool writeFileAt(const QByteArray& nativePath, const QByteArray& bytes, const QDateTime& lastWrite) {
    // The path is used as given, with no Qt encoding, so names holding any bytes but '/' and NUL
    // can be created.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const qint64 ms = lastWrite.toMSecsSinceEpoch();
    // futimens sets both times on the open descriptor: 2500 ms gives 2 s and 500000000 ns.
    const timespec stamp{time_t(ms / 1000), long(ms % 1000) * 1000000};
    const timespec times[2] = {stamp, stamp};
    const bool written =
        ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::futimens(fd, times) == 0;
    ::close(fd);
    return written;
}

const char* whyNoPipesInFolders() {
    return nullptr;
}

bool makeNamedPipe(const QString& path) {
    return ::mkfifo(nativePath(path).constData(), 0644) == 0;
}

// A bound Unix socket leaves a socket entry in the folder that stays after the descriptor is
// closed.
bool makeSocketEntry(const QString& path) {
    const QByteArray name = nativePath(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, which the zeroed address supplies, so a name
    // that fills it is refused.
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

QString deviceFile() {
    return QStringLiteral("/dev/zero");
}

const char* whyNoSymbolicLinks() {
    return nullptr;
}

const char* whyLinksLookLikeTargets() {
    return nullptr;
}

bool makeSymbolicLink(const QString& target, const QString& link) {
    return QFile::link(target, link);
}

// What the destructor undoes: the files whose immutable flag was set, or the folder whose write
// permission was taken.
struct DeletionBlock::Held {
    QStringList immutableFiles;
    QString lockedFolder;
};

// Folder permissions do not bind the superuser, the immutable flag does; only the superuser may
// set that flag.
DeletionBlock::DeletionBlock(const QStringList& files) : m_held(std::make_unique<Held>()) {
    // If flagging fails part-way, the files already flagged stay listed so the destructor clears
    // them, and holds() stays false.
    if (::geteuid() == 0) {
        for (const QString& path : files) {
            if (!setImmutable(path, true)) {
                m_whyNotPossible = "the file system of the temporary folder has no immutable flag";
                return;
            }
            m_held->immutableFiles << path;
        }
        m_holds = true;
        return;
    }
    // Without root, taking write permission from the folder keeps its entries from being deleted;
    // files must not be empty, and all are taken to share the first one's folder.
    const QString folder = QFileInfo(files.first()).path();
    m_holds = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (m_holds)
        m_held->lockedFolder = folder;
}

DeletionBlock::~DeletionBlock() {
    for (const QString& path : m_held->immutableFiles)
        setImmutable(path, false);
    if (!m_held->lockedFolder.isEmpty())
        QFile::setPermissions(m_held->lockedFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A socket whose bind failed comes back closed; the chosen port is read back with localPort.
Socket Socket::boundToLoopback() {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopbackAddress(0);
    if (socket.isOpen() &&
        ::bind(fdOf(socket.m_handle), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        socket.close();
    return socket;
}

Socket Socket::connectedToLoopback(int port, Wait wait) {
    // With Wait::No the socket is non-blocking, so connect returns at once and EINPROGRESS counts
    // as success; any other failure closes the socket.
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait == Wait::No ? SOCK_NONBLOCK : 0), 0));
    const sockaddr_in address = loopbackAddress(port);
    if (socket.isOpen() &&
        ::connect(fdOf(socket.m_handle), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        !(wait == Wait::No && errno == EINPROGRESS))
        socket.close();
    return socket;
}

bool Socket::listen(std::optional<int> backlog) const {
    // SOMAXCONN when no backlog is given; a backlog of 0 still lets the kernel queue a connection.
    return ::listen(fdOf(m_handle), backlog.value_or(SOMAXCONN)) == 0;
}

int Socket::localPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fdOf(m_handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

bool Socket::waitReadable(int timeoutMs) const {
    // A listening socket reports POLLIN when a connection waits, so one wait serves accept and
    // receive; a timeout or poll error gives false.
    pollfd entry{fdOf(m_handle), POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

Socket Socket::accept() const {
    return Socket(::accept4(fdOf(m_handle), nullptr, nullptr, SOCK_CLOEXEC));
}

qint64 Socket::receive(char* buffer, qint64 size) const {
    return ::recv(fdOf(m_handle), buffer, size_t(size), 0);
}

bool Socket::sendAll(QByteArrayView bytes) const {
    // send may take fewer bytes than offered, so it loops; MSG_NOSIGNAL turns writing to a closed
    // peer into an error instead of SIGPIPE.
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t put =
            ::send(fdOf(m_handle), bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        sent += put;
    }
    return true;
}

void Socket::shutdownWrite() const {
    ::shutdown(fdOf(m_handle), SHUT_WR);
}

void Socket::reset() {
    // Lingering on with zero time makes close send a reset and drop unsent data, so the peer sees
    // the connection reset.
    const linger abortive{1, 0};
    ::setsockopt(fdOf(m_handle), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close();
}

void Socket::close() {
    // The handle is marked closed before closing, so a second close or the destructor does
    // nothing.
    if (isOpen())
        ::close(fdOf(std::exchange(m_handle, closedHandle)));
}

QString hostProgram(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

QString hostPath(const QString& path) {
    return path;
}

const char* whyNoSystemStore() {
    return "the system's certificate bundle belongs to root";
}

bool trustInSystemStore(const QByteArray&) {
    return false;
}

const char* whyNoUserProxySettings() {
    return "Linux programs take their proxy from the environment (http_proxy and its kin)";
}

bool setUserProxySettings(const std::optional<UserProxySettings>&) {
    return false;
}

} // namespace test_system
