// Windows: names are UTF-16 on disk and UTF-8 in the program, files and folders are opened by
// handle, and links, junctions and other reparse points inside the recordings are never followed.
#include "common/path_separator.h"
#include "platform/folder_order.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <string>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winhttp.h>

namespace platform {

namespace {

// Lets other programs read, write, delete and rename while a handle is held here, so a recorder is
// never refused.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FILETIME counts 100 ns steps from 1601; the program counts from 1970.
constexpr qint64 fileTimeEpochOffset = 116444736000000000;

// The system's message for a Windows error code, its trailing line break trimmed; when the system
// has none, the code itself.
QString errorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString message = length > 0 ? QString::fromWCharArray(text, int(length)).trimmed()
                                       : QStringLiteral("Windows error %1").arg(error);
    ::LocalFree(text);
    return message;
}

std::wstring widePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// Path bytes are UTF-8 here, as nativePath gives them on Windows.
std::wstring widePath(const QByteArray& path) {
    return widePath(QString::fromUtf8(path));
}

// Owns one handle; CreateFileW and ReOpenFile fail with INVALID_HANDLE_VALUE and other calls with
// null, so valid rejects both and the destructor closes only a real handle.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() {
        if (valid())
            ::CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }
    HANDLE release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }

private:
    HANDLE m_handle;
};

enum class Links { Follow, AsEntries };

// Opens what path names for its attributes only, which no other program's share mode refuses.
FileHandle openForAttributes(const std::wstring& path, Links links) {
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all; with AsEntries a link or
    // junction is opened itself instead of what it points at.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (links == Links::AsEntries ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    return FileHandle(
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, flags, nullptr));
}

// Moves from the 1601 origin to 1970, then turns 100 ns steps into nanoseconds.
qint64 nsSinceEpoch(quint64 fileTime) {
    return (qint64(fileTime) - fileTimeEpochOffset) * 100;
}

qint64 nsSinceEpoch(const FILETIME& time) {
    return nsSinceEpoch((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

qint64 sizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

bool isReparsePoint(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Identity is the volume serial number with the 64-bit file index, the counterpart of device and
// inode. A change time that cannot be read is 0.
std::optional<FileStamp> stampOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    // The change time moves on every change, as on POSIX; no program sets it back.
    FILE_BASIC_INFO basic{};
    const qint64 changed = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                               ? nsSinceEpoch(quint64(basic.ChangeTime.QuadPart))
                               : 0;
    return FileStamp{info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                     sizeOf(info), nsSinceEpoch(info.ftLastWriteTime), changed};
}

// A reparse point is Other even when it carries the folder attribute, so a junction never counts
// as a folder; GetFileType tells a disk file from a pipe or a console. Unreadable information
// gives the default status: Other, size 0.
FileStatus statusOf(HANDLE entry) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(entry, &info))
        return FileStatus{};
    const EntryKind kind = isReparsePoint(info.dwFileAttributes)                     ? EntryKind::Other
                           : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder
                           : ::GetFileType(entry) == FILE_TYPE_DISK                  ? EntryKind::File
                                                                                     : EntryKind::Other;
    return FileStatus{kind, sizeOf(info),
                      QDateTime::fromMSecsSinceEpoch(nsSinceEpoch(info.ftLastWriteTime) / 1000000)};
}

// Only a missing file or path gives nothing; any other failure to open means the entry exists, and
// it is reported as Other.
std::optional<FileStatus> statusOf(const std::wstring& path, Links links) {
    const FileHandle entry = openForAttributes(path, links);
    if (!entry.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        // There, but not to be opened: a link pointing nowhere, a device name, an entry denied to us.
        return FileStatus{};
    }
    return statusOf(entry.get());
}

// Cuts the file back to size after a write that failed part-way.
void cutBack(HANDLE file, qint64 size) {
    LARGE_INTEGER end{};
    end.QuadPart = size;
    // SetEndOfFile cuts at the file pointer, so the pointer is moved to the size first.
    if (::SetFilePointerEx(file, end, nullptr, FILE_BEGIN))
        ::SetEndOfFile(file);
}

// WinHTTP's codes (12000 and above) have their texts in its own module.
QString winHttpErrorText(DWORD error) {
    wchar_t* text = nullptr;
    // The message is sought in WinHTTP's module and then among the system's.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                              FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          ::GetModuleHandleW(L"winhttp.dll"), error, 0,
                                          reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString message = length > 0 ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    ::LocalFree(text);
    const QString code = QStringLiteral("WinHTTP %1").arg(error);
    // The code is always given: with a text the result is the text followed by the code in
    // parentheses, without one the code alone.
    return message.isEmpty() ? code : message + QStringLiteral(" (") + code + QLatin1Char(')');
}

// Takes a text WinHTTP allocated, and frees it.
QString takeWinHttpText(LPWSTR text) {
    if (!text)
        return {};
    const QString taken = QString::fromWCharArray(text);
    ::GlobalFree(text);
    return taken;
}

// One WinHTTP session for the program's run, in which WinHTTP keeps the configuration scripts it
// fetched and ran.
HINTERNET autoConfigSession() {
    // Opened on the first call and kept for the run; a session that failed to open stays null for
    // the run. No proxy is set on it, since it only resolves proxies.
    static const HINTERNET session = ::WinHttpOpen(L"cctv-upload", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    return session;
}

} // namespace

void letGroupWriteNewFiles() {}

std::optional<FileStamp> fileStamp(const QByteArray& path) {
    // Links are followed; a file that cannot be opened gives nothing.
    const FileHandle file = openForAttributes(widePath(path), Links::Follow);
    return file.valid() ? stampOf(file.get()) : std::nullopt;
}

common::Result<std::optional<FileStamp>> appendIfUnchanged(const QString& path, const FileStamp& expected,
                                                           QByteArrayView bytes) {
    const auto failed = [&path](DWORD error) {
        return common::failure(QStringLiteral("Cannot write file \"%1\". %2").arg(path, errorText(error)));
    };
    // OPEN_EXISTING: a missing file, like a changed stamp, gives an empty optional rather than a
    // failure. The stamp comes from the opened handle, so the file written is the one compared,
    // and sharing everything lets the recorder keep its handle.
    const FileHandle file(::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, shareAll,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || stampOf(file.get()) != expected)
        return std::optional<FileStamp>();
    LARGE_INTEGER end{};
    end.QuadPart = expected.size;
    // Writing starts at the size the stamp matched, the end of the file.
    if (!::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN))
        return failed(::GetLastError());
    for (qsizetype written = 0; written < bytes.size();) {
        // WriteFile takes a DWORD length, so at most 1 GiB goes per call: 3 GiB take three calls,
        // more when a call takes less.
        const DWORD chunk = DWORD(std::min<qsizetype>(bytes.size() - written, 1 << 30));
        DWORD count = 0;
        if (!::WriteFile(file.get(), bytes.data() + written, chunk, &count, nullptr) || count == 0) {
            // A call that reports success but wrote nothing counts as a full disk; either way the
            // file is cut back to its matched size before the failure returns.
            const DWORD error =
                count == 0 && ::GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : ::GetLastError();
            cutBack(file.get(), expected.size);
            return failed(error);
        }
        written += count;
    }
    // FlushFileBuffers puts the bytes on disk before the new stamp is read on the same handle.
    if (!::FlushFileBuffers(file.get())) {
        const DWORD error = ::GetLastError();
        cutBack(file.get(), expected.size);
        return failed(error);
    }
    return stampOf(file.get());
}

common::Result<void> openRegularFile(QFile& file, const QByteArray& path) {
    // Writers are let in: the recorder may still be finishing the clip, which the writer check tells.
    FileHandle opened(::CreateFileW(widePath(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened.valid())
        return common::failure(errorText(::GetLastError()));
    // FILE_FLAG_OPEN_REPARSE_POINT opened a link itself, not its target, so the reparse check
    // below sees it and refuses it.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(opened.get(), &info))
        return common::failure(errorText(::GetLastError()));
    if (isReparsePoint(info.dwFileAttributes))
        return common::failure(QStringLiteral("a link or another reparse point"));
    // A folder, and anything GetFileType does not call a disk file, such as a pipe or a console,
    // is refused.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        ::GetFileType(opened.get()) != FILE_TYPE_DISK)
        return common::failure(QStringLiteral("not a regular file"));
    // The C runtime descriptor takes over the handle: closing the descriptor closes the handle
    // too, so FileHandle lets go of it.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(opened.get()), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        return common::failure(errorText(ERROR_TOO_MANY_OPEN_FILES));
    opened.release();
    // QFile closes the descriptor once it holds it; when it cannot take it, the descriptor, and
    // with it the handle, is closed here.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::_close(fd);
        return common::failure(file.errorString());
    }
    return {};
}

bool isOpenForWritingElsewhere(const QFile& file) {
    // The Win32 handle behind the QFile's C runtime descriptor.
    const auto opened = reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()));
    if (opened == INVALID_HANDLE_VALUE)
        return false;
    // A second handle that denies writers is refused while anyone holds the file open for writing.
    const FileHandle probe(::ReOpenFile(opened, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0));
    // Only a sharing violation means a writer; the probe's success, or any other failure, means
    // none.
    return !probe.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

QByteArray nativePath(const QString& path) {
    return path.toUtf8();
}

QString nameText(const QByteArray& name) {
    return QString::fromUtf8(name);
}

// Bytes that are not valid UTF-8 do not survive the round trip, so the name is not text.
bool isTextName(const QByteArray& name) {
    const QString text = QString::fromUtf8(name);
    if (text.toUtf8() != name)
        return false;
    // An empty name holds nothing the code page could lose.
    if (text.isEmpty())
        return true;
    // Ledgers and the log are written in the narrow code page; a name it cannot hold is escaped. A
    // system set to UTF-8 holds every character, and refuses the best-fit check for that code page.
    if (::GetACP() == CP_UTF8)
        return true;
    const std::wstring wide = text.toStdWString();
    BOOL lost = FALSE;
    // With WC_NO_BEST_FIT_CHARS a character the code page lacks sets lost instead of becoming a
    // look-alike; a length of 0 means the conversion failed.
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), int(wide.size()),
                                             nullptr, 0, nullptr, &lost);
    return length > 0 && !lost;
}

std::optional<FileStatus> fileStatus(const QByteArray& path) {
    return statusOf(widePath(path), Links::Follow);
}

std::optional<FileStatus> fileStatus(const QFile& opened) {
    // _get_osfhandle gives INVALID_HANDLE_VALUE for a descriptor without a handle.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(opened.handle()));
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return statusOf(handle);
}

// Keeps the folder's handle, which holds the folder in place, and its path, by which the entries
// are reached: entry joins the folder path, the separator and the name.
struct Folder::Handle {
    Handle(HANDLE opened, QString at) : handle(opened), path(std::move(at)) {}
    ~Handle() { ::CloseHandle(handle); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    std::wstring entry(const QByteArray& name) const {
        return widePath(path + common::separator + nameText(name));
    }

    HANDLE handle;
    QString path;
};

common::Result<Folder> Folder::open(const QString& path, LastLink lastLink) {
    // Held without delete sharing, the folder can be neither renamed nor replaced by a link while
    // what is listed, examined and deleted inside it is worked on by name.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (lastLink == LastLink::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // FILE_LIST_DIRECTORY and FILE_READ_ATTRIBUTES are enough to hold and examine the folder; the
    // share mode lets others read and write inside it.
    FileHandle folder(::CreateFileW(widePath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                                    nullptr));
    if (!folder.valid())
        return common::failure(errorText(::GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    // Anything without the folder attribute, such as a file the backup flag let open, fails as
    // ERROR_DIRECTORY.
    if (!::GetFileInformationByHandle(folder.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return common::failure(errorText(ERROR_DIRECTORY));
    // Only with Refuse was a link opened itself, so only then can its reparse attribute show here.
    if (lastLink == LastLink::Refuse && isReparsePoint(info.dwFileAttributes))
        return common::failure(QStringLiteral("a link or another reparse point"));
    return Folder(std::make_unique<Handle>(folder.release(), path));
}

Folder::Folder(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

Folder::Folder(Folder&& other) noexcept = default;

Folder::~Folder() = default;

FolderListing Folder::list() const {
    FolderListing listing;
    WIN32_FIND_DATAW found{};
    // The listing goes by path with a wildcard; FindExInfoBasic leaves out short names and
    // FIND_FIRST_EX_LARGE_FETCH asks for larger batches.
    const std::wstring pattern = widePath(m_handle->path + QStringLiteral("/*"));
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        // ERROR_FILE_NOT_FOUND means nothing matched, which counts as an opened folder with no
        // names; any other error means it could not be opened.
        listing.opened = ::GetLastError() == ERROR_FILE_NOT_FOUND;
        return listing;
    }
    listing.opened = true;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            listing.names.append(name.toUtf8());
    } while (::FindNextFileW(search, &found));
    // FindNextFileW stops with ERROR_NO_MORE_FILES at the end; any other code stopped the listing
    // part way, and the names before it are kept.
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES)
        listing.readFailure = errorText(error);
    ::FindClose(search);
    sortAsOperatorsRead(listing.names);
    return listing;
}

std::optional<FileStatus> Folder::status(const QByteArray& name) const {
    // AsEntries opens the entry itself, so a link or junction in the folder is reported as Other
    // and its target is never examined.
    return statusOf(m_handle->entry(name), Links::AsEntries);
}

common::Result<void> Folder::remove(const QByteArray& name) const {
    const std::wstring entry = m_handle->entry(name);
    // DeleteFileW removes files and file links; a link to a folder refuses it and is tried as a
    // folder below.
    if (::DeleteFileW(entry.c_str()))
        return {};
    const DWORD error = ::GetLastError();
    // A junction or a link to a folder goes as a folder entry; what it points at stays.
    const DWORD attributes = ::GetFileAttributesW(entry.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && isReparsePoint(attributes) &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && ::RemoveDirectoryW(entry.c_str()))
        return {};
    // The error reported is DeleteFileW's, not that of the later attempts.
    return common::failure(errorText(error));
}

bool isSymbolicLink(const QString& path) {
    // Every reparse point counts, junctions among them.
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && isReparsePoint(attributes);
}

common::Result<bool> removeFolderIfEmpty(const QString& path) {
    if (::RemoveDirectoryW(widePath(path).c_str()))
        return true;
    const DWORD error = ::GetLastError();
    // ERROR_DIRECTORY: the path is not a folder.
    if (error == ERROR_DIR_NOT_EMPTY || error == ERROR_DIRECTORY || error == ERROR_FILE_NOT_FOUND ||
        error == ERROR_PATH_NOT_FOUND)
        return false;
    return common::failure(errorText(error));
}

qint64 millisecondsSinceBoot() {
    return qint64(::GetTickCount64());
}

std::optional<qint64> freeBytes(const QString& path) {
    ULARGE_INTEGER available{};
    // The first figure is what the calling user may use, which per-user quotas can lower below the
    // volume's free space.
    if (!::GetDiskFreeSpaceExW(widePath(path).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return qint64(available.QuadPart);
}

// Never empty on Windows: when no setting is found, an empty SystemProxy comes back.
std::optional<SystemProxy> systemProxy() {
    SystemProxy found;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
    if (::WinHttpGetIEProxyConfigForCurrentUser(&user)) {
        found.autoDetect = user.fAutoDetect;
        // Each text is taken and freed, set or not.
        found.scriptUrl = takeWinHttpText(user.lpszAutoConfigUrl);
        found.proxy = takeWinHttpText(user.lpszProxy);
        found.bypass = takeWinHttpText(user.lpszProxyBypass);
    }
    // The user's settings win when any of them asks for a proxy; a bypass list alone does not
    // count.
    if (found.autoDetect || !found.scriptUrl.isEmpty() || !found.proxy.isEmpty())
        return found;
    // The machine-wide proxy (netsh winhttp set proxy), which services and other accounts use.
    WINHTTP_PROXY_INFO machine{};
    if (::WinHttpGetDefaultProxyConfiguration(&machine)) {
        const QString proxy = takeWinHttpText(machine.lpszProxy);
        const QString bypass = takeWinHttpText(machine.lpszProxyBypass);
        // Only a named proxy is taken; both texts are freed in every case.
        if (machine.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
            found.proxy = proxy;
            found.bypass = bypass;
        }
    }
    return found;
}

common::Result<QString> proxiesByAutoConfig(const QByteArray& url, const QString& scriptUrl) {
    const HINTERNET session = autoConfigSession();
    if (!session)
        return common::failure(winHttpErrorText(::GetLastError()));
    // Declared outside the branch so it outlives the call below, since options keeps only a
    // pointer into it.
    const std::wstring script = scriptUrl.toStdWString();
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (scriptUrl.isEmpty()) {
        // Without a script address, WinHTTP searches for one by DHCP and DNS.
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    }
    // A script on a server that asks for sign-in gets the logged-on user's.
    options.fAutoLogonIfChallenged = TRUE;
    const std::wstring target = QString::fromUtf8(url).toStdWString();
    WINHTTP_PROXY_INFO info{};
    if (!::WinHttpGetProxyForUrl(session, target.c_str(), &options, &info))
        return common::failure(winHttpErrorText(::GetLastError()));
    const QString proxies = takeWinHttpText(info.lpszProxy);
    // The bypass text is only freed; it plays no part in the answer.
    takeWinHttpText(info.lpszProxyBypass);
    // Any access type but a named proxy means a direct connection, given as empty text.
    return info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? proxies : QString();
}

} // namespace platform
