#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace loopback {

// A TCP socket listening on 127.0.0.1 at a free port; closed when destroyed.
class Listener {
public:
    explicit Listener(int backlog = SOMAXCONN) {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopbackAddress(0);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, backlog) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~Listener() {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int socket() const { return m_socket; }
    int port() const { return m_port; }
    QByteArray url(const QByteArray& path = "/", const QByteArray& scheme = "http") const {
        return scheme + "://127.0.0.1:" + QByteArray::number(m_port) + path;
    }

    static sockaddr_in loopbackAddress(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

private:
    int m_socket = -1;
    int m_port = -1;
};

// A port on 127.0.0.1 that refuses every connection. Its socket stays bound, without listening, for
// the life of this object, so no test running beside this one can take the port meanwhile.
class RefusedPort {
public:
    RefusedPort() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Listener::loopbackAddress(0);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~RefusedPort() {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = -1;
};

// A listening socket whose accept queue is kept full and never served, so the kernel drops every
// further connection attempt unanswered: a server that cannot be reached in time.
class UnansweredListener {
public:
    UnansweredListener() : m_listener(0) {
        // With a backlog of 0 the queue holds one connection; the second one waits to make sure.
        for (int i = 0; i < 2; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (i ? SOCK_NONBLOCK : 0), 0);
            const sockaddr_in address = Listener::loopbackAddress(m_listener.port());
            ::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            m_fillers.push_back(filler);
        }
    }
    ~UnansweredListener() {
        for (const int filler : m_fillers)
            ::close(filler);
    }
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    QByteArray url(const QByteArray& path = "/", const QByteArray& scheme = "http") const {
        return m_listener.url(path, scheme);
    }

private:
    Listener m_listener;
    std::vector<int> m_fillers;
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
        for (const int connection : m_held)
            ::close(connection);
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
    // Waits up to a short while for fd to become readable; false when the responder stops.
    bool waitReadable(int fd) const {
        pollfd entry{fd, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&entry, 1, 20) > 0)
                return true;
        }
        return false;
    }

    void serve() {
        while (waitReadable(m_listener.socket())) {
            const int connection = ::accept4(m_listener.socket(), nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            if (m_mode == Mode::ReadRequest && readRequest(connection) && !m_answer.isEmpty()) {
                ::send(connection, m_answer.constData(), static_cast<size_t>(m_answer.size()), MSG_NOSIGNAL);
                ::shutdown(connection, SHUT_WR);
                ::close(connection);
            } else {
                m_held.push_back(connection);
            }
        }
    }

    bool readRequest(int connection) {
        QByteArray request;
        qsizetype expected = -1;
        char buffer[65536];
        while (expected < 0 || request.size() < expected) {
            if (!waitReadable(connection))
                return false;
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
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

    static qsizetype contentLength(const QByteArray& headers) {
        for (const QByteArray& line : headers.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                return line.mid(colon + 1).trimmed().toLongLong();
        }
        return 0;
    }

    Listener m_listener;
    const QByteArray m_answer;
    const Mode m_mode;
    std::atomic<bool> m_stop{false};
    std::vector<int> m_held;
    mutable std::mutex m_mutex;
    QByteArray m_lastRequest;
    std::thread m_thread;
};

} // namespace loopback
