#pragma once

#include <cstdint>
#include <filesystem>

namespace httplib {
class Server;
}

struct StorageServiceConfig {
    std::filesystem::path storageDir;
    std::uint64_t maxBodySize = 0;
};

// POST /dova_upload/: one multipart part named "myfile", stored as
// storageDir/<local day yyyymmdd>/<sent file name>, answered 200 only once the file is on disk.
void addStorageService(httplib::Server& server, const StorageServiceConfig& config);
