#include "http/request_options.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace http {
namespace {

constexpr char kUserAgent[] = "cctv-upload/1.0";
constexpr long kUploadBufferBytes = 512 * 1024;

// libcurl's global state and the cookie jar all requests share. Made once, on first use, and kept
// for the program's run, so that a cookie a server sets goes back with every later request.
class CurlRuntime {
public:
    static CurlRuntime& instance() {
        static CurlRuntime runtime;
        return runtime;
    }
    CURLSH* share() const { return m_share.get(); }

private:
    CurlRuntime() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_share.reset(curl_share_init());
        curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(m_share.get(), CURLSHOPT_LOCKFUNC, &CurlRuntime::lock);
        curl_share_setopt(m_share.get(), CURLSHOPT_UNLOCKFUNC, &CurlRuntime::unlock);
        curl_share_setopt(m_share.get(), CURLSHOPT_USERDATA, this);
    }
    ~CurlRuntime() {
        m_share.reset();
        curl_global_cleanup();
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CurlRuntime*>(self)->m_locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CurlRuntime*>(self)->m_locks[data].unlock();
    }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
    ShareHandle m_share;
};

bool addHeader(HeaderList& list, const QByteArray& line) {
    curl_slist* longer = curl_slist_append(list.get(), line.constData());
    if (!longer)
        return false;
    list.release();
    list.reset(longer);
    return true;
}

// "Name:" would take a header away; "Name;" is how libcurl sends one with an empty value.
bool addHeaders(HeaderList& list, const QList<Header>& headers) {
    for (const auto& [name, value] : headers) {
        if (!addHeader(list, value.isEmpty() ? name + ';' : name + ": " + value))
            return false;
    }
    return true;
}

} // namespace

EasyHandle newEasyHandle() {
    CurlRuntime::instance();
    return EasyHandle(curl_easy_init());
}

common::Result<HeaderLists> headerLists(const Request& request) {
    const bool hasContentType =
        std::any_of(request.headers.begin(), request.headers.end(), [](const Header& header) {
            return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    HeaderLists lists;
    for (HeaderList* list : {&lists.origin, &lists.elsewhere}) {
        // Without these libcurl would claim a form body the caller never made, and hold the body
        // back waiting for a "100 Continue".
        if (!addHeaders(*list, request.headers) || (!hasContentType && !addHeader(*list, "Content-Type:")) ||
            !addHeader(*list, "Expect:"))
            return curlFailure(CURLE_OUT_OF_MEMORY);
    }
    if (!addHeaders(lists.origin, request.originHeaders))
        return curlFailure(CURLE_OUT_OF_MEMORY);
    return lists;
}

void setRequestOptions(EasyOptions& options, const Request& request, const ClientOptions& client,
                       curl_slist* originHeaders) {
    options.set(CURLOPT_URL, request.url.constData());
    options.set(CURLOPT_PROTOCOLS_STR, "http,https");
    options.set(CURLOPT_USERAGENT, kUserAgent);
    options.set(CURLOPT_HTTPHEADER, originHeaders);

    options.set(CURLOPT_POST, 1L);
    if (request.body) {
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else {
        options.set(CURLOPT_POSTFIELDS, "");
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    // Larger pieces than libcurl's default 64 KiB: fewer reads and sends per byte.
    options.set(CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
    if (client.maxSendBytesPerSecond > 0)
        options.set(CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(client.maxSendBytesPerSecond));

    // Each send step and each wait for data: nothing moving for the whole step ends the request.
    options.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    options.set(CURLOPT_LOW_SPEED_TIME, client.stepTimeoutSeconds);

    options.set(CURLOPT_SHARE, CurlRuntime::instance().share());
    options.set(CURLOPT_COOKIEFILE, "");
}

} // namespace http
