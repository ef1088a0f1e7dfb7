/*
 * Answers POST /cctvs/base with the two upload addresses as a JSON object, after checking the
 * auth_key header against the configured key. The handler first drains the request body, then
 * rejects a missing or wrong key with 401, and otherwise builds the answer from storageBaseUrl and
 * addressAnswer.
 */
#include "address_service.h"

#include "request_body.h"

#include <httplib.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

// {"CCTV_BaseURL_New":base,"CCTV_List_Upload_New":base + "/cctvs/list"}
std::string addressAnswer(const std::string& base) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> json(text);
    json.StartObject();
    json.Key("CCTV_BaseURL_New");
    json.String(base.data(), static_cast<rapidjson::SizeType>(base.size()));
    const std::string list = base + "/cctvs/list";
    json.Key("CCTV_List_Upload_New");
    json.String(list.data(), static_cast<rapidjson::SizeType>(list.size()));
    json.EndObject();
    return {text.GetString(), text.GetSize()};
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
        // When dropBody reports false, the answer asks the client to close the connection rather
        // than reuse it.
        if (!dropBody(req, readBody))
            res.set_header("Connection", "close");
        // A missing header and a wrong value both get the same 401 answer.
        if (!req.has_header("auth_key") || req.get_header_value("auth_key") != config.authKey) {
            res.status = 401;
            res.set_content("missing or wrong auth_key", "text/plain; charset=utf-8");
            return;
        }
        res.set_content(addressAnswer(storageBaseUrl(config, req)), "application/json; charset=utf-8");
    });
}
