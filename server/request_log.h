#pragma once

#include <string>

namespace httplib {
class Server;
}

// Writes one whole line to stdout; lines from servers answering at once never interleave.
void printLine(const std::string& line);

// The time now as an HTTP Date header gives it: "Mon, 14 Dec 2026 07:15:04 GMT".
std::string httpDate();

// Logs every answered request of server as one line: time, label, peer, method, target, status and,
// for plain-text answers, the answer's text (the stored name and size, or why a request failed).
void logRequests(httplib::Server& server, const std::string& label);
