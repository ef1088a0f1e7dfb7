#pragma once

namespace httplib {
class ContentReader;
struct Request;
} // namespace httplib

// Reads and drops a body the answer does not need, so the connection stays in step for the next
// request. A request that declares neither a length nor chunks has no body: nothing is read then,
// where the HTTP library would otherwise wait for the client to close. False when the body could
// not be read to its end.
bool dropBody(const httplib::Request& req, const httplib::ContentReader& readBody);
