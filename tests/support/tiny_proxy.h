#pragma once

#include "test_system.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// Debian's tinyproxy on a free port of 127.0.0.1, with a configuration of its own in a temporary
// folder, for as long as the object lives. Under Wine it runs as the Linux program it is. Its log
// tells which requests it carried.
class TinyProxy {
public:
    struct Options {
        QByteArray basicAuth;              // "user password": it asks for Basic sign-in
        std::optional<int> onlyTunnelPort; // CONNECT is refused to every other port
    };

    explicit TinyProxy(const Options& options = {}) {
        const QString program = test_system::hostProgram(QStringLiteral("tinyproxy"));
        if (program.isEmpty() || !m_dir.isValid())
            return;
        m_port = test_system::Socket::boundToLoopback().localPort();
        QByteArray config = "Port " + QByteArray::number(m_port) +
                            "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Info\n"
                            "LogFile \"" +
                            test_system::hostPath(logPath()).toLocal8Bit() + "\"\nPidFile \"" +
                            test_system::hostPath(pidPath()).toLocal8Bit() + "\"\n";
        if (!options.basicAuth.isEmpty())
            config += "BasicAuth " + options.basicAuth + '\n';
        if (options.onlyTunnelPort)
            config += "ConnectPort " + QByteArray::number(*options.onlyTunnelPort) + '\n';
        QFile file(m_dir.filePath(QStringLiteral("tinyproxy.conf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
            return;
        file.close();
        // Detached: under Wine a Unix program gives no process handle to wait on or end; its
        // process number, from its pid file, ends it.
        if (!QProcess::startDetached(program, {QStringLiteral("-d"), QStringLiteral("-c"),
                                               test_system::hostPath(file.fileName())}))
            return;
        m_running = QTest::qWaitFor(
            [this] {
                return QFile::exists(pidPath()) && test_system::Socket::connectedToLoopback(m_port).isOpen();
            },
            20000);
    }
    ~TinyProxy() {
        QFile pidFile(pidPath());
        if (!pidFile.open(QIODevice::ReadOnly))
            return;
        const QString pid = QString::fromLatin1(pidFile.readAll().trimmed());
        pidFile.close();
        // At once: asked to end, it would first wait out its idle loop. Started like tinyproxy, as
        // Wine gives no handle to wait on; its end shows as the port no longer answering.
        if (QProcess::startDetached(test_system::hostProgram(QStringLiteral("kill")),
                                    {QStringLiteral("-KILL"), pid}))
            QTest::qWaitFor([this] { return !test_system::Socket::connectedToLoopback(m_port).isOpen(); },
                            10000);
    }
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    // Why no tinyproxy runs here; nullptr when it does.
    const char* whyNotRunning() const {
        if (test_system::hostProgram(QStringLiteral("tinyproxy")).isEmpty())
            return "tinyproxy is not installed (scripts/setup installs it)";
        return m_running ? nullptr : "tinyproxy did not start";
    }
    int port() const { return m_port; }
    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(m_port); }

    // The requests it carried so far, as its log names them: "GET http://host:port/path HTTP/1.1"
    // or "CONNECT host:port HTTP/1.1".
    QList<QByteArray> requests() const {
        QFile log(logPath());
        QList<QByteArray> found;
        if (!log.open(QIODevice::ReadOnly))
            return found;
        const QByteArray marker = "]: Request (file descriptor ";
        for (const QByteArray& line : log.readAll().split('\n')) {
            const qsizetype at = line.indexOf(marker);
            if (at >= 0)
                found.append(line.mid(line.indexOf("): ", at) + 3).trimmed());
        }
        return found;
    }

private:
    QString logPath() const { return m_dir.filePath(QStringLiteral("tinyproxy.log")); }
    QString pidPath() const { return m_dir.filePath(QStringLiteral("tinyproxy.pid")); }

    QTemporaryDir m_dir;
    int m_port = -1;
    bool m_running = false;
};
