// The reference address service and storage server for the CCTV upload workstation.

#include "address_service.h"
#include "request_log.h"
#include "self_signed_certificate.h"
#include "server_options.h"
#include "storage_service.h"

#include <httplib.h>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Listener {
    std::string name;
    httplib::Server* server;
    int port;
};

// Without "." parts or a trailing separator, so that its parent is the folder around it.
std::filesystem::path absoluteFolder(const std::string& folder) {
    auto path = std::filesystem::absolute(folder).lexically_normal();
    return path.has_filename() ? path : path.parent_path();
}

// Address reuse only: the library's default also sets port reuse, under which a second server on a
// taken port starts and silently shares its connections instead of failing.
void reuseAddressOnly(socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Port 0 lets the system pick a free port; the one chosen is returned, -1 when binding failed.
int bindServer(httplib::Server& server, const std::string& host, int port) {
    if (port == 0)
        return server.bind_to_any_port(host);
    return server.bind_to_port(host, port) ? port : -1;
}

Result<CertificateFiles> certificateSetup(const ServerOptions& options,
                                          const std::filesystem::path& storageDir) {
    if (!options.certFile.empty())
        return CertificateFiles{options.certFile, options.certKeyFile};
    const auto folder = options.certDir.empty() ? storageDir.parent_path() : absoluteFolder(options.certDir);
    const Result<SelfSignedCertificate> made = ensureSelfSignedCertificate(folder);
    if (!made)
        return made.failure();
    if (made->created)
        printLine("made a certificate for 127.0.0.1 and localhost: " + made->files.certificate.string());
    return made->files;
}

// Runs every server on its own thread until SIGTERM or SIGINT, then stops them all and waits for the
// requests in progress to end.
void serveUntilStopped(const std::vector<Listener>& listeners, const sigset_t& stopSignals) {
    std::vector<std::jthread> threads;
    for (const auto& listener : listeners)
        threads.emplace_back([server = listener.server] { server->listen_after_bind(); });
    // stop() only reaches a server whose accept loop runs; announce the ports once all do.
    for (const auto& listener : listeners) {
        while (!listener.server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string ports = "listening";
    for (const auto& listener : listeners)
        ports += " " + listener.name + "=" + std::to_string(listener.port);
    printLine(ports);

    int received = 0;
    sigwait(&stopSignals, &received);
    printLine(std::string("stopping on ") + (received == SIGTERM ? "SIGTERM" : "SIGINT"));
    for (const auto& listener : listeners)
        listener.server->stop();
}

int fail(const std::string& message) {
    std::cerr << "cctv-upload-server: " << message << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const Result<ParsedOptions> parsed = parseServerOptions(argc, argv);
    if (!parsed) {
        std::cerr << "cctv-upload-server: " << parsed.failure().text << "\n\n" << serverUsage(argv[0]);
        return 2;
    }
    if (parsed->showHelp) {
        std::cout << serverUsage(argv[0]);
        return 0;
    }
    const ServerOptions& options = parsed->options;

    // A file size limit (ulimit -f) then fails the one upload with a write error instead of
    // ending the whole server.
    signal(SIGXFSZ, SIG_IGN);

    std::error_code error;
    const auto storageDir = absoluteFolder(options.storageDir);
    std::filesystem::create_directories(storageDir, error);
    if (error)
        return fail("cannot create " + storageDir.string() + ": " + error.message());

    const Result<CertificateFiles> certificate = certificateSetup(options, storageDir);
    if (!certificate)
        return fail(certificate.failure().text);
    const CertificateFiles& cert = certificate.value();

    // Only the main thread takes the stop signals; the server threads started below inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::SSLServer addressServer(cert.certificate.c_str(), cert.privateKey.c_str());
    if (!addressServer.is_valid())
        return fail("cannot use the certificate " + cert.certificate.string() + " with its key " +
                    cert.privateKey.string());
    httplib::Server storageServer;
    std::unique_ptr<httplib::SSLServer> storageHttpsServer;
    if (options.storageHttpsPort)
        storageHttpsServer =
            std::make_unique<httplib::SSLServer>(cert.certificate.c_str(), cert.privateKey.c_str());

    std::vector<Listener> listeners = {{"address", &addressServer, options.addressPort},
                                       {"storage", &storageServer, options.storagePort}};
    if (storageHttpsServer)
        listeners.push_back({"storage-https", storageHttpsServer.get(), *options.storageHttpsPort});
    for (auto& listener : listeners) {
        const int requested = listener.port;
        listener.server->set_socket_options(reuseAddressOnly);
        listener.port = bindServer(*listener.server, options.bindAddress, requested);
        if (listener.port < 0)
            return fail("cannot listen on " + options.bindAddress + " port " + std::to_string(requested) +
                        " for the " + listener.name + " server");
        logRequests(*listener.server, listener.name);
        // Every answer says the server's time, which the workstation checks its clock against.
        listener.server->set_post_routing_handler(
            [](const httplib::Request&, httplib::Response& res) { res.set_header("Date", httpDate()); });
        // The workstation allows 30 s for each send and wait step; a slow disk or link on either side
        // should not fail an upload sooner than that.
        listener.server->set_read_timeout(30);
        listener.server->set_write_timeout(30);
    }

    addAddressService(addressServer, {options.authKey, options.baseUrl, listeners[1].port});
    const StorageServiceConfig storage{storageDir, options.maxBodySize};
    addStorageService(storageServer, storage);
    if (storageHttpsServer)
        addStorageService(*storageHttpsServer, storage);

    printLine("storage folder: " + storageDir.string());
    printLine("certificate=" + cert.certificate.string());
    serveUntilStopped(listeners, stopSignals);
    return 0;
}
