#include "storage_service.h"

#include "atomic_file.h"
#include "request_body.h"
#include "upload_file_name.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>

namespace {

struct Answer {
    int status = 0;
    std::string text;
    std::string storedSha256 = {}; // hex, of the file stored; empty when nothing was
};

// The answer header that tells the SHA-256 of the file stored, so the uploader can tell that the
// server has the bytes it sent.
constexpr char kStoredSha256Header[] = "X-Stored-SHA256";

// SHA-256 over bytes given piece by piece.
class Sha256 {
public:
    Sha256() : m_context(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr); }
    ~Sha256() { EVP_MD_CTX_free(m_context); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* data, std::size_t size) { EVP_DigestUpdate(m_context, data, size); }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest, &length);
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            text += digits[digest[i] >> 4];
            text += digits[digest[i] & 0xF];
        }
        return text;
    }

private:
    EVP_MD_CTX* m_context;
};

std::optional<std::string> fileSha256(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Sha256 hash;
    char buffer[1 << 16];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        hash.add(buffer, static_cast<std::size_t>(count));
    ::close(fd);
    return count < 0 ? std::nullopt : std::optional(hash.hex());
}

// A file sent again under a name already stored replaces it only when its bytes are the same: the
// station that sends it again may no longer have the old ones, so those move to "name~prevN.ext".
Result<void> keepEarlierCopy(const std::filesystem::path& folder, const std::string& fileName,
                             const std::string& newSha256) {
    const std::filesystem::path stored = folder / fileName;
    std::error_code error;
    if (!std::filesystem::exists(stored, error))
        return {};
    if (fileSha256(stored) == newSha256)
        return {};
    const std::string::size_type dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    const std::string extension = stem.size() == fileName.size() ? std::string() : fileName.substr(dot);
    for (int number = 1;; ++number) {
        const std::filesystem::path kept = folder / (stem + "~prev" + std::to_string(number) + extension);
        if (std::filesystem::exists(kept, error))
            continue;
        std::filesystem::rename(stored, kept, error);
        return error ? failure(error.message(), error) : Result<void>();
    }
}

std::string localDayKey() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y%m%d", &parts);
    return text;
}

Answer storageFailure(const std::string& what, const Failure& failed) {
    const bool full = failed.error == std::errc::no_space_on_device || failed.error.value() == EDQUOT;
    return {full ? 507 : 500, what + ": " + failed.text};
}

// Follows one request's multipart body. After the first problem it keeps reading and drops the
// rest, so the answer goes out on a connection that is still in step with the client.
class UploadReceiver {
public:
    explicit UploadReceiver(const StorageServiceConfig& config) : m_config(config) {}

    bool onPartHeader(const httplib::MultipartFormData& part) {
        if (m_failure)
            return true;
        if (++m_parts > 1)
            return fail({400, "more than one part"});
        if (part.name != "myfile")
            return fail({400, "the part is named \"" + part.name + "\", not \"myfile\""});
        m_fileName = decodeUploadFileName(part.filename);
        if (const Result<void> storable = checkUploadFileName(m_fileName); !storable)
            return fail({400, storable.failure().text});
        m_dayKey = localDayKey();
        const auto folder = m_config.storageDir / m_dayKey;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const Result<void> started = error ? failure(error.message(), error) : m_file.open(folder, 0644);
        if (!started)
            return fail(storageFailure("cannot start the file", started.failure()));
        return true;
    }

    bool onPartData(const char* data, std::size_t size) {
        if (m_failure)
            return true;
        m_received += size;
        if (m_received > m_config.maxBodySize)
            return fail(tooLarge());
        if (const Result<void> written = m_file.write(data, size); !written)
            return fail(storageFailure("cannot write the file", written.failure()));
        m_hash.add(data, size);
        return true;
    }

    // complete: the body was read to its closing boundary. libraryStatus: what the HTTP layer
    // decided when it could not read the body (413 for a declared length over the limit).
    Answer finish(bool complete, int libraryStatus) {
        if (m_failure) {
            m_file.discard();
            return *m_failure;
        }
        if (!complete) {
            m_file.discard();
            if (libraryStatus == 413)
                return tooLarge();
            return {400, "the multipart body is incomplete or malformed"};
        }
        if (!m_file.isOpen())
            return {400, "no file part"};
        const std::uint64_t size = m_file.size();
        const std::string sha256 = m_hash.hex();
        if (const Result<void> kept = keepEarlierCopy(m_config.storageDir / m_dayKey, m_fileName, sha256);
            !kept) {
            m_file.discard();
            return storageFailure("cannot keep the earlier copy", kept.failure());
        }
        if (const Result<void> stored = m_file.commit(m_fileName); !stored)
            return storageFailure("cannot store the file", stored.failure());
        return {200, "stored " + m_dayKey + "/" + m_fileName + " (" + std::to_string(size) + " bytes)",
                sha256};
    }

private:
    bool fail(Answer answer) {
        m_file.discard();
        m_failure = std::move(answer);
        return true;
    }

    Answer tooLarge() const {
        return {413, "the body is larger than " + std::to_string(m_config.maxBodySize) + " bytes"};
    }

    const StorageServiceConfig& m_config;
    AtomicFile m_file;
    std::string m_fileName;
    std::string m_dayKey;
    std::uint64_t m_received = 0;
    Sha256 m_hash;
    int m_parts = 0;
    std::optional<Answer> m_failure;
};

void reply(httplib::Response& res, const Answer& answer, bool bodyRead) {
    res.status = answer.status;
    res.set_content(answer.text, "text/plain; charset=utf-8");
    if (!answer.storedSha256.empty())
        res.set_header(kStoredSha256Header, answer.storedSha256);
    // Unread body bytes would be taken for the next request on this connection.
    if (!bodyRead)
        res.set_header("Connection", "close");
}

} // namespace

void addStorageService(httplib::Server& server, const StorageServiceConfig& config) {
    server.set_payload_max_length(config.maxBodySize);
    server.Post("/dova_upload/", [config](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& readBody) {
        if (!req.is_multipart_form_data())
            return reply(res, {415, "the body is not multipart/form-data"}, dropBody(req, readBody));
        UploadReceiver receiver(config);
        const bool complete =
            readBody([&](const httplib::MultipartFormData& part) { return receiver.onPartHeader(part); },
                     [&](const char* data, std::size_t size) { return receiver.onPartData(data, size); });
        reply(res, receiver.finish(complete, res.status), complete);
    });
}
