#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// What the tests ask of the operating system beyond Qt, one implementation per system
// (test_system_posix.cpp, test_system_windows.cpp) chosen by the build. A why... function says why
// this system cannot set up a case, which then skips with that reason; it gives nullptr where it can.
namespace test_system {

// Why two names that differ only in letter case name the same entry here.
const char* whyNamesIgnoreCase();

// Why QFile::setPermissions cannot keep this process out of a file or folder.
const char* whyPermissionsDoNotBind();

// Keeps local time in Central Europe's zone, which has daylight saving. Windows keeps its zone for
// the whole system: there (under Wine, the zone of the TZ Wine started with) the process only drops
// TZ, which its C run-time would take for a zone of one fixed offset.
void useZoneWithDaylightSaving();

// Why a server certificate that no authority in the system's store signed is accepted here, where
// the system checks it.
const char* whyUntrustedCertificatesPass();

// Why the folder the program shows a clip in, with the clip selected, does not reach QDesktopServices,
// where a test sees what the program opens.
const char* whyShownFolderIsNotSeen();

// Sets a folder's last-write time; QFile sets a file's, but opens no folder.
bool setFolderLastWrite(const QString& path, const QDateTime& at);

// The resident memory of this process, in KiB.
qint64 residentKiB();

const char* whyNoFileSizeLimit();
// Lowers the largest file this process may write while it lives, so that a write past it fails
// part-way, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    quint64 m_saved = 0;
    void (*m_oldHandler)(int) = nullptr;
};

// Why file names cannot be any bytes here but '/' and NUL, such as a line break, a quote or bytes
// that are no text.
const char* whyNoByteNames();
// Writes a file at a path given in the system's own bytes, last written at lastWrite.
bool writeFileAt(const QByteArray& nativePath, const QByteArray& bytes, const QDateTime& lastWrite);

// Named pipes and sockets as folder entries, which a recorder never writes.
const char* whyNoPipesInFolders();
bool makeNamedPipe(const QString& path);
bool makeSocketEntry(const QString& path);
// A device, by the name the system gives it in paths: /dev/zero, which reads without end, or NUL.
QString deviceFile();

// Symbolic links, to a file or to a folder.
const char* whyNoSymbolicLinks();
bool makeSymbolicLink(const QString& target, const QString& link);
// Why a symbolic link is not told from what it points at here.
const char* whyLinksLookLikeTargets();

// Keeps files of one folder from being deleted while it lives.
class DeletionBlock {
public:
    explicit DeletionBlock(const QStringList& files);
    ~DeletionBlock();
    DeletionBlock(const DeletionBlock&) = delete;
    DeletionBlock& operator=(const DeletionBlock&) = delete;

    // Why this system offers no way to block the deletion; nullptr when it does.
    const char* whyNotPossible() const { return m_whyNotPossible; }
    bool holds() const { return m_holds; }

private:
    struct Held;
    std::unique_ptr<Held> m_held;
    const char* m_whyNotPossible = nullptr;
    bool m_holds = false;
};

// A program of the machine that runs the tests, by name: under Wine a Linux program, which Wine
// starts as it is; empty when there is none.
QString hostProgram(const QString& name);
// A path as such a program names it (under Wine: the Unix path of a Windows one).
QString hostPath(const QString& path);

// Why this system's own trusted authorities, which its programs trust without being told, cannot
// be added to by a test (Linux: the bundle is root's).
const char* whyNoSystemStore();
// Adds an authority (PEM) to the system's trusted roots for good.
bool trustInSystemStore(const QByteArray& authorityPem);

// The current user's proxy settings, as Internet Options writes them.
struct UserProxySettings {
    QString proxy;     // empty: no fixed proxy
    QString bypass;    // the exceptions, split by ";"
    QString scriptUrl; // the automatic configuration script; empty: none
};
// Why this system keeps no proxy settings of its own (its programs take the environment's).
const char* whyNoUserProxySettings();
// Writes the settings; none: a direct connection, the way a fresh account has it.
bool setUserProxySettings(const std::optional<UserProxySettings>& settings);

// A TCP socket on 127.0.0.1 for the tests' hand-written servers and clients; closed when destroyed.
class Socket {
public:
    Socket() = default;
    ~Socket() { close(); }
    Socket(Socket&& other) noexcept : m_handle(std::exchange(other.m_handle, closedHandle)) {}
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, closedHandle);
        }
        return *this;
    }

    // A socket bound to a free port of 127.0.0.1, not yet listening; closed when that failed.
    static Socket boundToLoopback();
    enum class Wait { ForConnection, No };
    // A socket connected to 127.0.0.1:port; with Wait::No the connection may still be under way.
    // Closed when the connection failed.
    static Socket connectedToLoopback(int port, Wait wait = Wait::ForConnection);

    bool isOpen() const { return m_handle != closedHandle; }
    // Listens with a queue of backlog connections; the system's largest when not given.
    bool listen(std::optional<int> backlog = std::nullopt) const;
    // The bound port; -1 when unknown.
    int localPort() const;
    // Waits up to timeoutMs for bytes to read or, listening, a connection to accept.
    bool waitReadable(int timeoutMs) const;
    Socket accept() const;
    // Reads what has arrived, up to size bytes: their number, 0 at the end of the stream, less on
    // an error.
    qint64 receive(char* buffer, qint64 size) const;
    // False when the connection failed before every byte was sent.
    bool sendAll(QByteArrayView bytes) const;
    void shutdownWrite() const;
    // Closes with a reset instead of an orderly end.
    void reset();
    void close();

private:
    static constexpr std::intptr_t closedHandle = -1;
    explicit Socket(std::intptr_t handle) : m_handle(handle) {}
    std::intptr_t m_handle = closedHandle;
};

} // namespace test_system
