#pragma once

#include <string>

namespace httplib {
class Server;
}

// Writes one whole line to stdout; lines from servers answering at once never interleave.
void printLine(const std::string& line);

// Logs every answered request of server as one line: time, label, peer, method, target, status and,
// for plain-text answers, the answer's text (the stored name and size, or why a request failed).
void logRequests(httplib::Server& server, const std::string& label);
