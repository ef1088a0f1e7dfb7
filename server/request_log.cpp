/*
 * Formats times and writes log lines: local time stamps each logged request, GMT time fills the
 * Date header, and one function-static mutex makes each line go to stdout whole.
 */
#include "request_log.h"

#include <httplib.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

namespace {

std::string localTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // localtime_r fills the caller's struct rather than a shared static one, so server threads can
    // stamp lines at the same time.
    localtime_r(&now, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

} // namespace

std::string httpDate() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    // The C locale's day and month names, as HTTP wants them whatever the server's locale.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40] = {};
    // tm_year counts from 1900, while tm_mon and tm_wday count from 0, matching the first entries
    // of the tables.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday],
                  parts.tm_mday, months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                  parts.tm_sec);
    return text;
}

void printLine(const std::string& line) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::cout << line << std::endl;
}

void logRequests(httplib::Server& server, const std::string& label) {
    server.set_logger([label](const httplib::Request& req, const httplib::Response& res) {
        std::string line = localTime() + " " + label + " " + req.remote_addr + " " + req.method + " " +
                           req.target + " " + std::to_string(res.status);
        // starts_with also matches a type with a charset, such as "text/plain; charset=utf-8";
        // other bodies are left out of the line.
        if (res.get_header_value("Content-Type").starts_with("text/plain"))
            line += " " + res.body;
        printLine(line);
    });
}
