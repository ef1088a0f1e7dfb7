#pragma once

#include "common/result.h"

#include <QString>

#include <curl/curl.h>

#include <memory>

// Shared by the files of core/http only; callers outside it see http_client.h alone.
namespace http {

// Hands each libcurl handle to its own cleanup function when its owner goes.
template <auto cleanup> struct CurlCleanup {
    template <typename Handle> void operator()(Handle* handle) const { cleanup(handle); }
};

using EasyHandle = std::unique_ptr<CURL, CurlCleanup<&curl_easy_cleanup>>;
using MultiHandle = std::unique_ptr<CURLM, CurlCleanup<&curl_multi_cleanup>>;
using ShareHandle = std::unique_ptr<CURLSH, CurlCleanup<&curl_share_cleanup>>;
using HeaderList = std::unique_ptr<curl_slist, CurlCleanup<&curl_slist_free_all>>;
using UrlHandle = std::unique_ptr<CURLU, CurlCleanup<&curl_url_cleanup>>;

inline common::Failure curlFailure(CURLcode code) {
    return common::failure(QString::fromUtf8(curl_easy_strerror(code)));
}

inline common::Failure curlFailure(CURLMcode code) {
    return common::failure(QString::fromUtf8(curl_multi_strerror(code)));
}

// Sets options on an easy handle until one fails. Later ones are skipped, so the failure reported is
// the first, whichever file set it.
class EasyOptions {
public:
    explicit EasyOptions(CURL* easy) : m_easy(easy) {}

    template <typename Value> void set(CURLoption option, Value value) {
        if (m_code == CURLE_OK)
            m_code = curl_easy_setopt(m_easy, option, value);
    }
    CURL* handle() const { return m_easy; }
    bool ok() const { return m_code == CURLE_OK; }
    common::Result<void> result() const {
        if (m_code != CURLE_OK)
            return curlFailure(m_code);
        return {};
    }

private:
    CURL* m_easy;
    CURLcode m_code = CURLE_OK;
};

} // namespace http
