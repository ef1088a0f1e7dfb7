#pragma once

#include "raw_responder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <signal.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// The soak's storage server on loopback: it stores each upload with its arrival time on the soak's
// fast clock and, as the soak schedules, answers 503 or drops the connection instead. It serves one
// connection at a time, as the engine sends one clip at a time, and closes each after its
// answer. Armed, it kills the program right after storing an upload, before answering: the upload is
// on the server, its ledger line never written.
class SoakStorage {
public:
    // Store; answer 503; drop the connection; send the upload to a sign-in page (302) without storing
    // it, as a proxy or a server whose session expired does.
    enum class Mode { Store, Unavailable, Drop, SignIn };
    struct Arrival {
        QString fileName;
        QByteArray content;
        QDateTime at;
    };

    explicit SoakStorage(std::function<QDateTime()> now) : m_now(std::move(now)) {
        if (m_listener.port() > 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~SoakStorage() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    SoakStorage(const SoakStorage&) = delete;
    SoakStorage& operator=(const SoakStorage&) = delete;

    QString baseUrl() const { return QString::fromUtf8(m_listener.url("")); }
    void setMode(Mode mode) { m_mode = mode; }
    // The next stored upload kills pid (a running program's).
    void killOnNextUpload(pid_t pid) {
        if (pid > 0)
            m_killPid = pid;
    }
    // False when the kill has happened (or none was armed).
    bool disarm() { return m_killPid.exchange(0) != 0; }

    QList<Arrival> stored() const {
        const std::lock_guard lock(m_mutex);
        return m_stored;
    }
    int answered503() const { return m_answered503; }
    int dropped() const { return m_dropped; }
    int signInAnswers() const { return m_signInAnswers; }
    // Requests that were not a whole multipart upload of one file.
    QStringList malformed() const {
        const std::lock_guard lock(m_mutex);
        return m_malformed;
    }

private:
    // Waits for the socket to become readable; false when the server stops or the peer stays silent
    // for 30 real seconds (a killed client's connection ends at once).
    bool waitReadable(const test_system::Socket& socket) const {
        for (int waited = 0; !m_stop && waited < 30000; waited += 20) {
            if (socket.waitReadable(20))
                return true;
        }
        return false;
    }

    void serve() {
        while (!m_stop) {
            if (!m_listener.socket().waitReadable(20))
                continue;
            test_system::Socket connection = m_listener.socket().accept();
            if (connection.isOpen())
                handle(connection);
        }
    }

    void handle(test_system::Socket& connection) {
        QByteArray head;
        QByteArray body;
        char buffer[65536];
        bool whole = false;
        while (waitReadable(connection)) {
            const qint64 got = connection.receive(buffer, sizeof buffer);
            if (got <= 0)
                break;
            body.append(buffer, got);
            if (head.isEmpty()) {
                const qsizetype end = body.indexOf("\r\n\r\n");
                if (end < 0)
                    continue;
                head = body.left(end + 4);
                body.remove(0, end + 4);
                if (m_mode == Mode::Drop)
                    break;
                if (head.toLower().contains("expect: 100-continue"))
                    connection.sendAll("HTTP/1.1 100 Continue\r\n\r\n");
            }
            if (body.size() >= loopback::contentLength(head)) {
                whole = true;
                break;
            }
        }
        if (!head.isEmpty() && m_mode == Mode::Drop) {
            ++m_dropped;
            connection.reset();
        } else if (whole && m_mode == Mode::SignIn) {
            ++m_signInAnswers;
            connection.sendAll("HTTP/1.1 302 Found\r\nLocation: /login?expired=1\r\nContent-Length: 0\r\n"
                               "Connection: close\r\n\r\n");
        } else if (whole && m_mode == Mode::Unavailable) {
            ++m_answered503;
            connection.sendAll(
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else if (whole) {
            store(head, body);
            if (const pid_t pid = m_killPid.exchange(0))
                ::kill(pid, SIGKILL);
            else
                connection.sendAll("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
    }

    // Keeps the one part's file name and bytes, as the reference server stores them.
    void store(const QByteArray& head, const QByteArray& body) {
        static const QRegularExpression boundaryField(QStringLiteral("(?mi)^content-type:.*boundary=(\\S+)"));
        const QRegularExpressionMatch boundary = boundaryField.match(QString::fromLatin1(head));
        const QByteArray delimiter = "--" + boundary.captured(1).toLatin1();
        const qsizetype partHeadEnd = body.indexOf("\r\n\r\n");
        const qsizetype contentEnd = body.lastIndexOf("\r\n" + delimiter + "--");
        const QByteArray partHead = body.left(partHeadEnd);
        const qsizetype nameStart = partHead.indexOf("filename=\"");
        const std::lock_guard lock(m_mutex);
        if (!boundary.hasMatch() || !body.startsWith(delimiter + "\r\n") || partHeadEnd < 0 ||
            contentEnd < partHeadEnd || nameStart < 0) {
            m_malformed.append(QString::fromUtf8(head.left(200)));
            return;
        }
        const qsizetype nameEnd = partHead.indexOf('"', nameStart + 10);
        const QByteArray name = partHead.mid(nameStart + 10, nameEnd - nameStart - 10).replace("%22", "\"");
        m_stored.append(
            {QString::fromUtf8(name), body.mid(partHeadEnd + 4, contentEnd - partHeadEnd - 4), m_now()});
    }

    std::function<QDateTime()> m_now;
    loopback::Listener m_listener;
    std::atomic<bool> m_stop{false};
    std::atomic<Mode> m_mode{Mode::Store};
    std::atomic<pid_t> m_killPid{0};
    std::atomic<int> m_answered503{0};
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_signInAnswers{0};
    mutable std::mutex m_mutex;
    QList<Arrival> m_stored;
    QStringList m_malformed;
    std::thread m_thread;
};
