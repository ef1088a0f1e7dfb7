/*
 * Writes a file under a temporary name in its target folder and only gives it its real name on
 * commit, so the named file appears whole or not at all. The order is open, any number of writes,
 * then commit. Any failed step, and the destructor, call discard, which closes and removes an
 * uncommitted temporary file.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

Failure lastError() {
    // errno is read at once, so every caller takes the failure before close or unlink can
    // overwrite it.
    const std::error_code error(errno, std::generic_category());
    return failure(error.message(), error);
}

Result<void> syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    Result<void> synced;
    if (::fsync(fd) != 0)
        synced = lastError();
    ::close(fd);
    return synced;
}

} // namespace

AtomicFile::~AtomicFile() {
    discard();
}

Result<void> AtomicFile::open(const std::filesystem::path& folder, mode_t mode) {
    // Reopening drops any earlier unfinished temporary file first.
    discard();
    const std::string pattern = (folder / (std::string(kTempPrefix) + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkostemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // of the pattern.
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return lastError();
    m_fd = fd;
    m_folder = folder;
    m_tempPath = name.data();
    m_size = 0;
    if (::fchmod(m_fd, mode) != 0) {
        const Failure failed = lastError();
        discard();
        return failed;
    }
    return {};
}

Result<void> AtomicFile::write(const char* data, std::size_t size) {
    // ::write may take fewer bytes than asked, so this loops until all are written, retrying calls
    // cut short by a signal.
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const Failure failed = lastError();
            discard();
            return failed;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        m_size += static_cast<std::uint64_t>(written);
    }
    return {};
}

Result<void> AtomicFile::commit(const std::string& fileName) {
    if (::fsync(m_fd) != 0) {
        const Failure failed = lastError();
        discard();
        return failed;
    }
    // close() can report a delayed write error (e.g. on network file systems).
    const int fd = m_fd;
    // The descriptor is forgotten before close, so a failing close is not retried by discard.
    m_fd = -1;
    if (::close(fd) != 0 || ::rename(m_tempPath.c_str(), (m_folder / fileName).c_str()) != 0) {
        const Failure failed = lastError();
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return failed;
    }
    m_tempPath.clear();
    // Syncing the folder makes the rename itself survive a crash, not only the file's contents.
    return syncFolder(m_folder);
}

void AtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
