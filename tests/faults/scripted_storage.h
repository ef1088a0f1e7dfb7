#pragma once

#include "raw_responder.h"

#include <QByteArray>
#include <QString>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

// A storage server on loopback that misbehaves as a test scripts it: every connection is handed to
// the current script, which reads as much of the request as it likes, then answers, resets, stalls
// or relays to a good server. The script can be replaced while the server runs, so the address the
// workstation knows can turn good again.
class ScriptedStorage {
public:
    class Connection {
    public:
        Connection(int socket, const std::atomic<bool>& stop) : m_socket(socket), m_stop(stop) {}
        ~Connection() {
            if (m_socket < 0)
                return;
            ::shutdown(m_socket, SHUT_WR);
            ::close(m_socket);
        }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        // Reads up to the end of the request head; false when the client went away first.
        bool readHead() {
            while (m_head.isEmpty()) {
                const qsizetype end = m_body.indexOf("\r\n\r\n");
                if (end >= 0) {
                    m_head = m_body.left(end + 4);
                    m_body.remove(0, end + 4);
                } else if (!receive(m_body)) {
                    return false;
                }
            }
            return true;
        }
        // Reads at least count bytes of the body, or all of it as announced when count < 0.
        bool readBody(qint64 count = -1) {
            const qint64 wanted = count < 0 ? contentLength() : std::min(count, contentLength());
            while (m_body.size() < wanted) {
                if (!receive(m_body))
                    return false;
            }
            return true;
        }
        bool readRequest() { return readHead() && readBody(); }

        void send(const QByteArray& bytes) { sendAll(m_socket, bytes); }
        // Ends the connection with a reset instead of an orderly close.
        void reset() {
            const linger abortive{1, 0};
            ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            ::close(m_socket);
            m_socket = -1;
        }
        // Keeps the connection open, unread and silent until the server stops.
        void stall() const {
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Hands the request read so far to a server on 127.0.0.1:port and passes its whole
        // answer back. The request asks the server to close afterwards, which ends the answer.
        void relayTo(int port) {
            QByteArray request = m_head + m_body;
            request.insert(request.indexOf("\r\n") + 2, "Connection: close\r\n");
            const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback::Listener::loopbackAddress(port);
            QByteArray answer;
            if (::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                sendAll(upstream, request)) {
                while (receive(answer, upstream)) {
                }
            }
            ::close(upstream);
            send(answer);
        }

    private:
        qint64 contentLength() const {
            for (const QByteArray& line : m_head.split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                    return line.mid(colon + 1).trimmed().toLongLong();
            }
            return 0;
        }
        // Appends what one read brings; false at the end of the stream or once the server stops.
        bool receive(QByteArray& into, int socket = -1) const {
            const int from = socket < 0 ? m_socket : socket;
            pollfd entry{from, POLLIN, 0};
            while (!m_stop) {
                if (::poll(&entry, 1, 20) <= 0)
                    continue;
                char buffer[65536];
                const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return false;
                into.append(buffer, got);
                return true;
            }
            return false;
        }
        static bool sendAll(int socket, const QByteArray& bytes) {
            for (qsizetype sent = 0; sent < bytes.size();) {
                const ssize_t put =
                    ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (put <= 0)
                    return false;
                sent += put;
            }
            return true;
        }

        int m_socket;
        const std::atomic<bool>& m_stop;
        QByteArray m_head;
        QByteArray m_body; // the body bytes read so far; until the head is complete, all bytes read
    };

    using Script = std::function<void(Connection&)>;

    explicit ScriptedStorage(Script script) : m_script(std::move(script)) {
        if (m_listener.port() > 0)
            m_acceptor = std::thread([this] { acceptConnections(); });
    }
    ~ScriptedStorage() {
        m_stop = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (std::thread& connection : m_connections)
            connection.join();
    }
    ScriptedStorage(const ScriptedStorage&) = delete;
    ScriptedStorage& operator=(const ScriptedStorage&) = delete;

    QString baseUrl() const { return QString::fromUtf8(m_listener.url("")); }
    // Connections accepted so far.
    int connections() const { return m_accepted; }

    // Connections accepted from now on follow script.
    void setScript(Script script) {
        const std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }

private:
    void acceptConnections() {
        pollfd entry{m_listener.socket(), POLLIN, 0};
        while (!m_stop) {
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const int socket = ::accept4(m_listener.socket(), nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0)
                continue;
            ++m_accepted;
            Script script;
            {
                const std::lock_guard lock(m_mutex);
                script = m_script;
            }
            // Each on its own thread: a stalled connection must not hold up the next one.
            m_connections.emplace_back([this, socket, script] {
                Connection connection(socket, m_stop);
                script(connection);
            });
        }
    }

    loopback::Listener m_listener;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex;
    Script m_script;
    std::list<std::thread> m_connections; // touched by the accepting thread, joined after it
    std::thread m_acceptor;
};
