#include "address_service.h"

#include "request_body.h"

#include <httplib.h>

#include <cstdio>

namespace {

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string storageBaseUrl(const AddressServiceConfig& config, const httplib::Request& req) {
    if (!config.baseUrl.empty())
        return config.baseUrl;
    // The address the client reached works for it also when the server listens on all interfaces.
    const std::string& host = req.local_addr;
    const bool ipv6 = host.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(config.storagePort);
}

} // namespace

void addAddressService(httplib::Server& server, const AddressServiceConfig& config) {
    server.Post("/cctvs/base", [config](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& readBody) {
        if (!dropBody(req, readBody))
            res.set_header("Connection", "close");
        if (!req.has_header("auth_key") || req.get_header_value("auth_key") != config.authKey) {
            res.status = 401;
            res.set_content("missing or wrong auth_key", "text/plain; charset=utf-8");
            return;
        }
        const std::string base = storageBaseUrl(config, req);
        res.set_content("{\"CCTV_BaseURL_New\":" + jsonString(base) +
                            ",\"CCTV_List_Upload_New\":" + jsonString(base + "/cctvs/list") + "}",
                        "application/json; charset=utf-8");
    });
}
