#include "request_log.h"

#include <httplib.h>

#include <ctime>
#include <iostream>
#include <mutex>

namespace {

std::string localTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

} // namespace

void printLine(const std::string& line) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::cout << line << std::endl;
}

void logRequests(httplib::Server& server, const std::string& label) {
    server.set_logger([label](const httplib::Request& req, const httplib::Response& res) {
        std::string line = localTime() + " " + label + " " + req.remote_addr + " " + req.method + " " +
                           req.target + " " + std::to_string(res.status);
        if (res.get_header_value("Content-Type").starts_with("text/plain"))
            line += " " + res.body;
        printLine(line);
    });
}
