#pragma once

#include <string>

namespace httplib {
class Server;
}

struct AddressServiceConfig {
    std::string authKey;
    // Announced storage address; empty: http://<address the client reached>:<storagePort>.
    std::string baseUrl;
    int storagePort = 0;
};

// POST /cctvs/base: the upload addresses for a client that sends the right auth_key header.
void addAddressService(httplib::Server& server, const AddressServiceConfig& config);
