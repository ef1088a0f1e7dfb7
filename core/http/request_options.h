#pragma once

#include "common/result.h"
#include "http/curl_support.h"
#include "http/http_client.h"

namespace http {

// The request's headers as libcurl takes them: one list for the request's own origin, with the
// origin headers, and one for any other origin a redirect names, without them.
struct HeaderLists {
    HeaderList origin;
    HeaderList elsewhere;
};

// A new easy handle, or none when there is no memory for one. libcurl's global set-up is made
// first, so that it is ours and never an implicit one in curl_easy_init.
EasyHandle newEasyHandle();

common::Result<HeaderLists> headerLists(const Request& request);

// What the request and the client's options ask of the handle: address, headers, method and body
// length, pace, the limit on each step, cookies. originHeaders: the list sent to the first address.
void setRequestOptions(EasyOptions& options, const Request& request, const ClientOptions& client,
                       curl_slist* originHeaders);

} // namespace http
