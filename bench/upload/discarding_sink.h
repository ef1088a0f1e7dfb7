#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// A server on loopback that reads each request to its end, throws the body away and answers 200:
// a storage server that costs next to nothing, so an upload's figures are the client's own. It
// serves from a child process, so that its processor time counts neither for this process nor for
// a child that the caller waits for. Make it before any thread starts: the child only calls the
// operating system and touches no lock another thread might have held.
class DiscardingSink {
public:
    DiscardingSink() {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, SOMAXCONN) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener >= 0)
                ::close(listener);
            return;
        }
        m_child = ::fork();
        if (m_child == 0)
            serveForever(listener);
        ::close(listener);
        if (m_child > 0)
            m_port = ntohs(address.sin_port);
    }
    ~DiscardingSink() {
        if (m_child <= 0)
            return;
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    DiscardingSink(const DiscardingSink&) = delete;
    DiscardingSink& operator=(const DiscardingSink&) = delete;

    // Nothing listens when this is not positive.
    int port() const { return m_port; }

private:
    static constexpr size_t kBufferBytes = 1 << 20;
    static constexpr size_t kHeadBytes = 64 * 1024;

    [[noreturn]] static void serveForever(int listener) {
        static char buffer[kBufferBytes];
        static char head[kHeadBytes + 1];
        for (;;) {
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            serve(connection, buffer, head);
            ::close(connection);
        }
    }

    // One request: its headers, then as many body bytes as Content-Length says, then the answer.
    static void serve(int connection, char* buffer, char* head) {
        size_t headSize = 0;
        const char* headEnd = nullptr;
        while (!headEnd) {
            const ssize_t got = ::recv(connection, head + headSize, kHeadBytes - headSize, 0);
            if (got <= 0)
                return;
            headSize += size_t(got);
            head[headSize] = '\0';
            headEnd = std::strstr(head, "\r\n\r\n");
            if (!headEnd && headSize == kHeadBytes)
                return;
        }
        long long left = headerNumber(head, "\r\ncontent-length:") - (head + headSize - (headEnd + 4));
        if (hasHeader(head, "\r\nexpect: 100-continue"))
            sendText(connection, "HTTP/1.1 100 Continue\r\n\r\n");
        while (left > 0) {
            const ssize_t got =
                ::recv(connection, buffer, size_t(std::min<long long>(left, kBufferBytes)), 0);
            if (got <= 0)
                return;
            left -= got;
        }
        sendText(connection, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }

    static const char* findHeader(const char* head, const char* lowerName) {
        for (const char* at = head; *at; ++at) {
            if (::strncasecmp(at, lowerName, std::strlen(lowerName)) == 0)
                return at + std::strlen(lowerName);
        }
        return nullptr;
    }
    static bool hasHeader(const char* head, const char* lowerLine) { return findHeader(head, lowerLine); }
    static long long headerNumber(const char* head, const char* lowerName) {
        const char* value = findHeader(head, lowerName);
        return value ? std::strtoll(value, nullptr, 10) : 0;
    }
    static void sendText(int connection, const char* text) {
        ::send(connection, text, std::strlen(text), MSG_NOSIGNAL);
    }

    pid_t m_child = -1;
    int m_port = -1;
};
