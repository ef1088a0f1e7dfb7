/*
 * Drains a request body nobody needs by handing the library's reader callbacks that accept every
 * piece.
 */
#include "request_body.h"

#include <httplib.h>

bool dropBody(const httplib::Request& req, const httplib::ContentReader& readBody) {
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
        return true;
    const auto drop = [](const char*, std::size_t) { return true; };
    // A multipart read also takes a part-header callback; it accepts each part.
    if (req.is_multipart_form_data())
        return readBody([](const httplib::MultipartFormData&) { return true; }, drop);
    return readBody(drop);
}
