/*
 * Windows side of the test support: it answers each platform question with a reason text, or
 * nullptr when there is nothing to skip, and carries out file, socket, certificate and proxy steps
 * through Win32 calls. Winsock is started once during static initialisation, before any Socket
 * member runs. Symbolic-link support is probed once by making a real link and caching what it
 * showed. Proxy settings go to the current user's Internet Settings key, both as plain values and
 * as the binary connection record.
 */
#include "test_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <ctime>
#include <string>
#include <vector>

// winsock2.h before windows.h, which would bring the old winsock.h; psapi.h after it.
#include <winsock2.h>

#include <windows.h>

#include <psapi.h>
#include <wincrypt.h>

namespace test_system {

namespace {

// FILETIME counts 100 ns steps from 1601.
constexpr qint64 fileTimeEpochOffset = 116444736000000000;

// Asks for Winsock 2.2 during static initialisation; the flag records whether startup succeeded.
const bool socketsStarted = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

// Win32 wide-character calls get backslashes, e.g. "C:/a/b" becomes L"C:\a\b".
std::wstring widePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// Port and address go into network byte order; port 0 lets the system choose a free port, as
// boundToLoopback relies on.
sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The handle is kept as intptr_t; this turns it back into the SOCKET that Winsock calls take.
SOCKET socketOf(std::intptr_t handle) {
    return SOCKET(handle);
}

// Sockets stay out of the programs a test starts, as SOCK_CLOEXEC keeps them on POSIX.
std::intptr_t newSocket() {
    // On failure INVALID_SOCKET passes through unchanged as the integer handle.
    return std::intptr_t(
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
}

} // namespace

const char* whyNamesIgnoreCase() {
    return "Windows folders ignore letter case: A_1.mp4 and a_1.mp4 are one file";
}

const char* whyPermissionsDoNotBind() {
    return "Windows has no permission bits: QFile::setPermissions can only mark a file read-only, which "
           "keeps no one from reading it or from writing into a folder";
}

// Without TZ, _tzset makes the C runtime take the zone from the Windows settings again.
void useZoneWithDaylightSaving() {
    qunsetenv("TZ");
    ::_tzset();
}

// Wine's ntdll tells itself by an export of its own.
const char* whyUntrustedCertificatesPass() {
    // Probed on the first call only and kept for later calls.
    static const bool underWine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return underWine ? "Wine's Schannel accepts a certificate no authority in the system's store signed"
                     : nullptr;
}

const char* whyShownFolderIsNotSeen() {
    return "Windows has Explorer show the folder with the clip selected, started as a program of its own";
}

bool setFolderLastWrite(const QString& path, const QDateTime& at) {
    // FILE_FLAG_BACKUP_SEMANTICS is needed to get a handle on a folder; FILE_WRITE_ATTRIBUTES is
    // enough for SetFileTime.
    const HANDLE folder = ::CreateFileW(widePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    // Milliseconds times 10000 gives 100 ns steps; the offset moves the count from 1970 to 1601.
    // For example, 1 ms after 1970 gives 116444736000010000.
    const quint64 steps = quint64(at.toMSecsSinceEpoch() * 10000 + fileTimeEpochOffset);
    // FILETIME holds the count as a low and a high 32-bit half.
    const FILETIME time{DWORD(steps & 0xFFFFFFFF), DWORD(steps >> 32)};
    // Sets both last access and last write; the creation time (nullptr) is left as it is. The
    // handle is closed whether or not this succeeded.
    const bool set = ::SetFileTime(folder, nullptr, &time, &time);
    ::CloseHandle(folder);
    return set;
}

// Working set in KiB, e.g. 52428800 bytes gives 51200; returns 0 when the query fails.
qint64 residentKiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return qint64(counters.WorkingSetSize / 1024);
}

const char* whyNoFileSizeLimit() {
    return "Windows has no limit on the size of the files a process writes";
}

FileSizeLimit::FileSizeLimit(qint64) {
    // Constructing it ends the run, so a caller must check whyNoFileSizeLimit first and skip.
    qFatal("%s; the test must skip", whyNoFileSizeLimit());
}

FileSizeLimit::~FileSizeLimit() = default;

const char* whyNoByteNames() {
    return "Windows names are UTF-16 text without control characters or any of \\/:*?\"<>|";
}

bool writeFileAt(const QByteArray& nativePath, const QByteArray& bytes, const QDateTime& lastWrite) {
    // The native path is taken as UTF-8.
    QFile file(QString::fromUtf8(nativePath));
    // Flushed first: bytes still buffered would stamp the file again when they go out at the close.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           file.setFileTime(lastWrite, QFileDevice::FileModificationTime);
}

const char* whyNoPipesInFolders() {
    return "Windows keeps named pipes and sockets out of folders";
}

// Always fails, as whyNoPipesInFolders says.
bool makeNamedPipe(const QString&) {
    return false;
}

bool makeSocketEntry(const QString&) {
    return false;
}

QString deviceFile() {
    // NUL is the Windows null device.
    return QStringLiteral("NUL");
}

bool makeSymbolicLink(const QString& target, const QString& link) {
    // Folder targets need the directory flag, so the target must already exist for isDir to see
    // it. The unprivileged flag lets developer mode make links without elevation.
    const DWORD folder = QFileInfo(target).isDir() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    return ::CreateSymbolicLinkW(widePath(link).c_str(), widePath(target).c_str(),
                                 folder | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

namespace {

// Windows lets a user make symbolic links only with developer mode or the right to. Wine makes them
// but shows each as what it points at, never as a reparse point. One attempt tells.
struct LinkProbe {
    bool made = false;
    bool shown = false;
};

const LinkProbe& linkProbe() {
    // Runs once, on first use; the temporary folder and its link are removed when the lambda
    // returns.
    static const LinkProbe probe = [] {
        LinkProbe found;
        const QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("link"));
        // made stays false if the temporary folder could not be made or the link call failed.
        found.made = dir.isValid() && makeSymbolicLink(dir.path(), link);
        const DWORD attributes = ::GetFileAttributesW(widePath(link).c_str());
        // A link that is shown as its target has no reparse-point attribute, so shown stays false
        // even though made is true.
        found.shown = found.made && attributes != INVALID_FILE_ATTRIBUTES &&
                      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        return found;
    }();
    return probe;
}

} // namespace

const char* whyNoSymbolicLinks() {
    return linkProbe().made ? nullptr : "this system makes no symbolic links for this user";
}

const char* whyLinksLookLikeTargets() {
    return linkProbe().shown ? nullptr : "a symbolic link is shown as what it points at (as Wine does)";
}

struct DeletionBlock::Held {
    // Handles opened by the constructor and closed by the destructor.
    std::vector<HANDLE> files;
};

// A file held open without delete sharing cannot be deleted by anyone while it stays open.
DeletionBlock::DeletionBlock(const QStringList& files) : m_held(std::make_unique<Held>()) {
    for (const QString& path : files) {
        // The share mode leaves out FILE_SHARE_DELETE, so deleting or renaming the file fails
        // while this handle is open.
        const HANDLE file =
            ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Stops at the first file that cannot be opened and leaves m_holds false; handles already
        // opened stay in m_held and are closed by the destructor.
        if (file == INVALID_HANDLE_VALUE)
            return;
        m_held->files.push_back(file);
    }
    // Reached only when every file was opened; an empty list also gets here.
    m_holds = true;
}

DeletionBlock::~DeletionBlock() {
    for (const HANDLE file : m_held->files)
        ::CloseHandle(file);
}

Socket Socket::boundToLoopback() {
    Socket socket(newSocket());
    const sockaddr_in address = loopbackAddress(0);
    // If bind fails, the socket is closed and handed back closed.
    if (socket.isOpen() &&
        ::bind(socketOf(socket.m_handle), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        socket.close();
    return socket;
}

Socket Socket::connectedToLoopback(int port, Wait wait) {
    Socket socket(newSocket());
    u_long nonBlocking = 1;
    // Non-blocking, so connect returns at once with WSAEWOULDBLOCK while the handshake is still
    // going on; that case keeps the socket open.
    if (socket.isOpen() && wait == Wait::No)
        ::ioctlsocket(socketOf(socket.m_handle), FIONBIO, &nonBlocking);
    const sockaddr_in address = loopbackAddress(port);
    // Any other connect failure closes the socket.
    if (socket.isOpen() &&
        ::connect(socketOf(socket.m_handle), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 &&
        !(wait == Wait::No && ::WSAGetLastError() == WSAEWOULDBLOCK))
        socket.close();
    return socket;
}

bool Socket::listen(std::optional<int> backlog) const {
    // Without a given backlog, SOMAXCONN is used.
    return ::listen(socketOf(m_handle), backlog.value_or(SOMAXCONN)) == 0;
}

int Socket::localPort() const {
    sockaddr_in address{};
    int length = sizeof address;
    // Returns -1 when the address cannot be read.
    if (::getsockname(socketOf(m_handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

bool Socket::waitReadable(int timeoutMs) const {
    // On a listening socket, POLLRDNORM also signals a pending connection.
    WSAPOLLFD entry{socketOf(m_handle), POLLRDNORM, 0};
    // WSAPoll returns the count of ready entries: 0 on timeout, SOCKET_ERROR on failure, and both
    // give false.
    return ::WSAPoll(&entry, 1, timeoutMs) > 0;
}

Socket Socket::accept() const {
    return Socket(std::intptr_t(::accept(socketOf(m_handle), nullptr, nullptr)));
}

qint64 Socket::receive(char* buffer, qint64 size) const {
    // The length is capped at 1 GiB because recv takes an int. It returns recv's result: bytes
    // read, 0 after an orderly close, or SOCKET_ERROR.
    return ::recv(socketOf(m_handle), buffer, int(qMin<qint64>(size, 1 << 30)), 0);
}

bool Socket::sendAll(QByteArrayView bytes) const {
    // Loops because send may take fewer bytes than it was given. Each call is capped at 1 GiB, so
    // 3 GiB needs at least three calls.
    for (qsizetype sent = 0; sent < bytes.size();) {
        const int put = ::send(socketOf(m_handle), bytes.data() + sent,
                               int(qMin<qsizetype>(bytes.size() - sent, 1 << 30)), 0);
        // An error or zero stops the loop with false, and whatever was already sent stays sent.
        if (put <= 0)
            return false;
        sent += put;
    }
    return true;
}

void Socket::shutdownWrite() const {
    ::shutdown(socketOf(m_handle), SD_SEND);
}

void Socket::reset() {
    // Linger on with a zero timeout makes closesocket send a reset instead of an orderly close.
    const linger abortive{1, 0};
    ::setsockopt(socketOf(m_handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
                 sizeof abortive);
    close();
}

void Socket::close() {
    if (isOpen())
        ::closesocket(socketOf(std::exchange(m_handle, closedHandle)));
}

QString hostProgram(const QString& name) {
    // Wine shows the Unix root as drive Z: and starts a Unix program it is given as it is.
    for (const QString& folder : {QStringLiteral("Z:/usr/bin/"), QStringLiteral("Z:/bin/")}) {
        // Looks in /usr/bin before /bin; returns empty when neither folder holds the program.
        if (QFileInfo(folder + name).isFile())
            return folder + name;
    }
    return {};
}

QString hostPath(const QString& path) {
    using UnixName = char* (*)(const wchar_t*);
    // wine_get_unix_file_name exists only in Wine's kernel32; elsewhere the lookup fails and the
    // path comes back unchanged. The cast goes through void* to turn the FARPROC into the right
    // function type.
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return path;
    char* name = unixName(widePath(path).c_str());
    if (!name)
        return path;
    const QString unixPath = QString::fromLocal8Bit(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return unixPath;
}

const char* whyNoSystemStore() {
    return nullptr;
}

bool trustInSystemStore(const QByteArray& authorityPem) {
    QByteArray base64 = authorityPem;
    // The PEM armour lines are removed; simplified and the space removal then drop all whitespace,
    // so fromBase64 yields the DER bytes.
    base64.replace("-----BEGIN CERTIFICATE-----", "").replace("-----END CERTIFICATE-----", "");
    const QByteArray der = QByteArray::fromBase64(base64.simplified().replace(' ', ""));
    const HCERTSTORE store =
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (!store)
        return false;
    const bool added = ::CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.constData()), DWORD(der.size()),
        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(store, 0);
    return added;
}

const char* whyNoUserProxySettings() {
    return nullptr;
}

namespace {

constexpr wchar_t internetSettingsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

bool setValue(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    return ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool setText(HKEY key, const wchar_t* name, const QString& text) {
    // Empty text deletes the value; a value that was already absent counts as success.
    if (text.isEmpty()) {
        const LSTATUS removed = ::RegDeleteValueW(key, name);
        return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
    }
    const std::wstring wide = text.toStdWString();
    // The size counts the terminating null: "ab" takes (2 + 1) * 2 = 6 bytes.
    return setValue(key, name, REG_SZ, wide.c_str(), DWORD((wide.size() + 1) * sizeof(wchar_t)));
}

// The binary form every connection keeps (Connections\DefaultConnectionSettings), which WinHTTP
// reads: version 0x46, a counter, flags (1 direct, 2 proxy, 4 script), then the proxy, the
// exceptions and the script as counted text, then 32 zero bytes.
QByteArray connectionSettings(const std::optional<UserProxySettings>& settings) {
    // Static, so each record in a run carries a higher counter than the one before; the first call
    // writes 1.
    static quint32 counter = 0;
    QByteArray bytes;
    // Little-endian: 0x46 is written as 46 00 00 00.
    const auto number = [&bytes](quint32 value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((value >> shift) & 0xff);
    };
    const auto text = [&](const QString& value) {
        // Characters outside Latin-1 are replaced in the record.
        const QByteArray latin = value.toLatin1();
        number(quint32(latin.size()));
        bytes += latin;
    };
    // Direct is always set. A proxy without a script gives 1 | 2 = 3, and nullopt gives 1.
    quint32 flags = 1;
    if (settings && !settings->proxy.isEmpty())
        flags |= 2;
    if (settings && !settings->scriptUrl.isEmpty())
        flags |= 4;
    number(0x46);
    number(++counter);
    number(flags);
    text(settings ? settings->proxy : QString());
    text(settings ? settings->bypass : QString());
    text(settings ? settings->scriptUrl : QString());
    bytes += QByteArray(32, '\0');
    return bytes;
}

} // namespace

bool setUserProxySettings(const std::optional<UserProxySettings>& settings) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, internetSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return false;
    // ProxyEnable is 1 only when a proxy address is given; a script alone leaves it 0.
    const DWORD enabled = settings && !settings->proxy.isEmpty() ? 1 : 0;
    bool written = setValue(key, L"ProxyEnable", REG_DWORD, &enabled, sizeof enabled) &&
                   setText(key, L"ProxyServer", settings ? settings->proxy : QString()) &&
                   setText(key, L"ProxyOverride", settings ? settings->bypass : QString()) &&
                   setText(key, L"AutoConfigURL", settings ? settings->scriptUrl : QString());
    ::RegCloseKey(key);
    HKEY connections = nullptr;
    // If any plain value failed, the binary record is not written; the first key is already closed
    // in either case.
    if (!written ||
        ::RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(internetSettingsKey) + L"\\Connections").c_str(),
                          0, nullptr, 0, KEY_SET_VALUE, nullptr, &connections, nullptr) != ERROR_SUCCESS)
        return false;
    const QByteArray binary = connectionSettings(settings);
    written = setValue(connections, L"DefaultConnectionSettings", REG_BINARY, binary.constData(),
                       DWORD(binary.size()));
    ::RegCloseKey(connections);
    return written;
}

} // namespace test_system
