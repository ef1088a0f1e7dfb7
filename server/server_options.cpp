/*
 * Turns argv into ServerOptions. Each option that takes a value maps, in one table, to a setter
 * that parses and stores it; parseServerOptions accepts "--name=value" and "--name value", stops
 * at the first --help or -h, and once every argument is read checks that --cert and --cert-key
 * come together. serverUsage holds the help text.
 */
#include "server_options.h"

#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <string_view>

namespace {

// from_chars must use every character: "12x" leaves ptr short of end, " 12", "+12" and "-1" fail
// outright, overflow gives result_out_of_range, and values above max are refused after parsing.
bool parseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t& value) {
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc{} && ptr == end && value <= max;
}

bool parsePort(std::string_view text, int& port) {
    std::uint64_t value = 0;
    if (!parseUnsigned(text, 65535, value))
        return false;
    // The value is at most 65535, so the cast cannot overflow; 0 passes and asks the system for a
    // free port.
    port = static_cast<int>(value);
    return true;
}

using Setter = std::function<bool(ServerOptions&, std::string_view)>;

// Stores through a pointer to member; an empty value is stored but reported as bad, which fails
// the parse.
Setter text(std::string ServerOptions::*member) {
    return [member](ServerOptions& o, std::string_view v) {
        o.*member = v;
        return !v.empty();
    };
}

Setter port(int ServerOptions::*member) {
    return [member](ServerOptions& o, std::string_view v) { return parsePort(v, o.*member); };
}

const std::map<std::string_view, Setter>& valueOptions() {
    static const std::map<std::string_view, Setter> options = {
        {"--address-port", port(&ServerOptions::addressPort)},
        {"--storage-port", port(&ServerOptions::storagePort)},
        {"--storage-https-port",
         [](ServerOptions& o, std::string_view v) {
             // Parsed into a local, so storageHttpsPort is set only with a valid port.
             int https = 0;
             if (!parsePort(v, https))
                 return false;
             o.storageHttpsPort = https;
             return true;
         }},
        {"--storage", text(&ServerOptions::storageDir)},
        {"--key", text(&ServerOptions::authKey)},
        {"--max-size",
         [](ServerOptions& o, std::string_view v) {
             // Zero is refused; any other 64-bit value is allowed.
             return parseUnsigned(v, std::numeric_limits<std::uint64_t>::max(), o.maxBodySize) &&
                    o.maxBodySize > 0;
         }},
        {"--cert", text(&ServerOptions::certFile)},
        {"--cert-key", text(&ServerOptions::certKeyFile)},
        {"--cert-dir", text(&ServerOptions::certDir)},
        {"--bind", text(&ServerOptions::bindAddress)},
        {"--base-url", text(&ServerOptions::baseUrl)},
    };
    // Built once on first call; the keys view string literals, which last for the whole run.
    return options;
}

} // namespace

Result<ParsedOptions> parseServerOptions(int argc, char** argv) {
    ParsedOptions parsed;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Any later arguments are not examined, even ones that would fail.
        if (arg == "--help" || arg == "-h") {
            parsed.showHelp = true;
            return parsed;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const auto option = valueOptions().find(name);
        if (option == valueOptions().end())
            return failure("unknown option " + std::string(arg));
        if (!value) {
            if (i + 1 >= argc)
                return failure(std::string(name) + " needs a value");
            // The next argument is taken as the value even when it starts with "--", so "--storage
            // --bind" stores "--bind" as the folder.
            value = argv[++i];
        }
        if (!option->second(parsed.options, *value))
            return failure("bad value for " + std::string(name) + ": " + std::string(*value));
    }
    // Both empty or both set; --cert-dir alone needs neither.
    if (parsed.options.certFile.empty() != parsed.options.certKeyFile.empty())
        return failure("--cert and --cert-key go together");
    return parsed;
}

std::string serverUsage(const std::string& program) {
    return "Usage: " + program + R"( [options]

Serves the upload address service (HTTPS, POST /cctvs/base) and the storage
server (HTTP, POST /dova_upload/) for the CCTV upload workstation.

Options (a port of 0 picks a free one; the chosen ports are printed as
"listening address=N storage=N"):
  --address-port N        HTTPS port of the address service (default 18443)
  --storage-port N        HTTP port of the storage server (default 18080)
  --storage-https-port N  also serve the storage server over HTTPS on port N
  --storage DIR           folder that receives the uploads (default ./storage)
  --key KEY               auth_key the address service expects
                          (default 5B1F0C72-9D3E-4A68-8E21-47C0AF6D13B9)
  --max-size BYTES        largest accepted upload body (default 4294967296)
  --cert FILE             TLS certificate (PEM); needs --cert-key
  --cert-key FILE         private key of --cert (PEM)
  --cert-dir DIR          where the self-made certificate is kept when --cert
                          is not given (default: the storage folder's parent)
  --bind ADDR             address to listen on (default 127.0.0.1)
  --base-url URL          storage address announced by the address service
                          (default http://<address the client reached>:<storage port>)
  --help                  show this text
)";
}
