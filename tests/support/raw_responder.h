#pragma once

#include "test_system.h"

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace loopback {

// The Content-Length a request's head announces; 0 when it names none.
inline qint64 contentLength(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return 0;
}

// A TCP socket listening on 127.0.0.1 at a free port; closed when destroyed.
class Listener {
public:
    explicit Listener(std::optional<int> backlog = std::nullopt)
        : m_socket(test_system::Socket::boundToLoopback()) {
        if (m_socket.isOpen() && m_socket.listen(backlog))
            m_port = m_socket.localPort();
    }

    const test_system::Socket& socket() const { return m_socket; }
    int port() const { return m_port; }
    QByteArray url(const QByteArray& path = "/", const QByteArray& scheme = "http") const {
        return scheme + "://127.0.0.1:" + QByteArray::number(m_port) + path;
    }

private:
    test_system::Socket m_socket;
    int m_port = -1;
};

// A port on 127.0.0.1 that refuses every connection. Its socket stays bound, without listening, for
// the life of this object, so no test running beside this one can take the port meanwhile.
class RefusedPort {
public:
    RefusedPort() : m_socket(test_system::Socket::boundToLoopback()), m_port(m_socket.localPort()) {}

    int port() const { return m_port; }

private:
    test_system::Socket m_socket;
    int m_port;
};

// A listening socket whose accept queue is kept full and never served, so the kernel drops every
// further connection attempt unanswered: a server that cannot be reached in time.
class UnansweredListener {
public:
    UnansweredListener() : m_listener(0) {
        // With a backlog of 0 the queue holds one connection; the second one waits to make sure.
        m_fillers.push_back(test_system::Socket::connectedToLoopback(m_listener.port()));
        m_fillers.push_back(
            test_system::Socket::connectedToLoopback(m_listener.port(), test_system::Socket::Wait::No));
    }

    QByteArray url(const QByteArray& path = "/", const QByteArray& scheme = "http") const {
        return m_listener.url(path, scheme);
    }

private:
    Listener m_listener;
    std::vector<test_system::Socket> m_fillers;
};

// A server written by hand for answers no HTTP library would send, such as an odd status line.
// Every connection gets the same bytes, written as given, after the request (its headers and a
// Content-Length body) has been read; then the connection is closed. An empty answer keeps the
// connection open and silent instead, and IgnoreRequest never reads from it at all.
class RawResponder {
public:
    enum class Mode { ReadRequest, IgnoreRequest };

    explicit RawResponder(QByteArray answer, Mode mode = Mode::ReadRequest)
        : m_answer(std::move(answer)), m_mode(mode) {
        if (m_listener.port() > 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~RawResponder() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    RawResponder(const RawResponder&) = delete;
    RawResponder& operator=(const RawResponder&) = delete;

    int port() const { return m_listener.port(); }
    QByteArray url(const QByteArray& path = "/", const QByteArray& scheme = "http") const {
        return m_listener.url(path, scheme);
    }
    // The bytes of the last request read in full, headers and body.
    QByteArray lastRequest() const {
        const std::lock_guard lock(m_mutex);
        return m_lastRequest;
    }

private:
    // Waits until socket becomes readable; false when the responder stops first.
    bool waitReadable(const test_system::Socket& socket) const {
        while (!m_stop) {
            if (socket.waitReadable(20))
                return true;
        }
        return false;
    }

    void serve() {
        while (waitReadable(m_listener.socket())) {
            test_system::Socket connection = m_listener.socket().accept();
            if (!connection.isOpen())
                continue;
            if (m_mode == Mode::ReadRequest && readRequest(connection) && !m_answer.isEmpty()) {
                connection.sendAll(m_answer);
                connection.shutdownWrite();
            } else {
                m_held.push_back(std::move(connection));
            }
        }
    }

    bool readRequest(const test_system::Socket& connection) {
        QByteArray request;
        qsizetype expected = -1;
        char buffer[65536];
        while (expected < 0 || request.size() < expected) {
            if (!waitReadable(connection))
                return false;
            const qint64 got = connection.receive(buffer, sizeof buffer);
            if (got <= 0)
                return false;
            request.append(buffer, got);
            const qsizetype headerEnd = request.indexOf("\r\n\r\n");
            if (expected < 0 && headerEnd >= 0)
                expected = headerEnd + 4 + contentLength(request.left(headerEnd));
        }
        const std::lock_guard lock(m_mutex);
        m_lastRequest = request;
        return true;
    }

    Listener m_listener;
    const QByteArray m_answer;
    const Mode m_mode;
    std::atomic<bool> m_stop{false};
    std::vector<test_system::Socket> m_held;
    mutable std::mutex m_mutex;
    QByteArray m_lastRequest;
    std::thread m_thread;
};

} // namespace loopback
