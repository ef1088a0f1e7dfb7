#pragma once

#include "result.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// A file written under a temporary name in its final folder and renamed over the final name only
// once its bytes are on disk, so readers see the old file or the whole new one, never a part.
// Until commit() succeeds the temporary is removed on every path, the destructor included.
class AtomicFile {
public:
    // Names of temporaries start with this; no stored file may.
    static constexpr std::string_view kTempPrefix = ".part-";

    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    Result<void> open(const std::filesystem::path& folder, mode_t mode);
    Result<void> write(const char* data, std::size_t size);
    // Syncs the bytes, renames the temporary to folder/fileName and syncs the folder.
    Result<void> commit(const std::string& fileName);
    void discard();

    bool isOpen() const { return m_fd >= 0; }
    std::uint64_t size() const { return m_size; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_tempPath;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};
