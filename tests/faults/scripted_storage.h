#pragma once

#include "raw_responder.h"

#include "test_system.h"

#include <QByteArray>
#include <QString>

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
// engine knows can turn good again.
class ScriptedStorage {
public:
    class Connection {
    public:
        Connection(test_system::Socket socket, const std::atomic<bool>& stop)
            : m_socket(std::move(socket)), m_stop(stop) {}
        ~Connection() {
            if (m_socket.isOpen())
                m_socket.shutdownWrite();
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
            const qint64 announced = loopback::contentLength(m_head);
            const qint64 wanted = count < 0 ? announced : std::min(count, announced);
            while (m_body.size() < wanted) {
                if (!receive(m_body))
                    return false;
            }
            return true;
        }
        bool readRequest() { return readHead() && readBody(); }

        void send(const QByteArray& bytes) { m_socket.sendAll(bytes); }
        // Ends the connection with a reset instead of an orderly close.
        void reset() { m_socket.reset(); }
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
            const test_system::Socket upstream = test_system::Socket::connectedToLoopback(port);
            QByteArray answer;
            if (upstream.isOpen() && upstream.sendAll(request)) {
                while (receive(answer, upstream)) {
                }
            }
            send(answer);
        }

    private:
        // Appends what one read brings; false at the end of the stream or once the server stops.
        bool receive(QByteArray& into) const { return receive(into, m_socket); }
        bool receive(QByteArray& into, const test_system::Socket& from) const {
            while (!m_stop) {
                if (!from.waitReadable(20))
                    continue;
                char buffer[65536];
                const qint64 got = from.receive(buffer, sizeof buffer);
                if (got <= 0)
                    return false;
                into.append(buffer, got);
                return true;
            }
            return false;
        }

        test_system::Socket m_socket;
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
        while (!m_stop) {
            if (!m_listener.socket().waitReadable(20))
                continue;
            test_system::Socket socket = m_listener.socket().accept();
            if (!socket.isOpen())
                continue;
            ++m_accepted;
            Script script;
            {
                const std::lock_guard lock(m_mutex);
                script = m_script;
            }
            // Each on its own thread: a stalled connection must not hold up the next one.
            m_connections.emplace_back([this, socket = std::move(socket), script]() mutable {
                Connection connection(std::move(socket), m_stop);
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
