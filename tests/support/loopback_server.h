#pragma once

#include "test_certificate.h"

#include <QByteArray>

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// An httplib server on 127.0.0.1 at a free port, plain HTTP or, given a certificate, HTTPS. The
// routes are set up before it listens; it serves on its own thread until destroyed.
class LoopbackServer {
public:
    using Routes = std::function<void(httplib::Server&)>;

    explicit LoopbackServer(const Routes& routes, const TestCertificate* certificate = nullptr) {
        if (certificate) {
            m_server =
                std::make_unique<httplib::SSLServer>(certificate->certificatePath().toLocal8Bit().constData(),
                                                     certificate->keyPath().toLocal8Bit().constData());
        } else {
            m_server = std::make_unique<httplib::Server>();
        }
        m_scheme = certificate ? "https" : "http";
        if (!m_server->is_valid())
            return;
        routes(*m_server);
        // Bound and listening before the constructor returns: a client may connect at once.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return;
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // stop() only ends a server that already runs its accept loop.
        while (!m_server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~LoopbackServer() {
        m_server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool isListening() const { return m_port > 0; }
    int port() const { return m_port; }
    QByteArray url(const QByteArray& path) const {
        return m_scheme + "://127.0.0.1:" + QByteArray::number(m_port) + path;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    QByteArray m_scheme;
    int m_port = -1;
    std::thread m_thread;
};
