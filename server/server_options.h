#pragma once

#include "result.h"

#include <cstdint>
#include <optional>
#include <string>

// What the command line chooses; every member has a working default.
struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    int addressPort = 18443;
    int storagePort = 18080;
    std::optional<int> storageHttpsPort;
    std::string storageDir = "storage";
    std::string authKey = "5B1F0C72-9D3E-4A68-8E21-47C0AF6D13B9";
    std::uint64_t maxBodySize = std::uint64_t{4} << 30;
    std::string certFile;
    std::string certKeyFile;
    std::string certDir;
    std::string baseUrl;
};

struct ParsedOptions {
    ServerOptions options;
    bool showHelp = false;
};

// Fails on an unknown option, a missing or bad value, or --cert without --cert-key.
Result<ParsedOptions> parseServerOptions(int argc, char** argv);
std::string serverUsage(const std::string& program);
