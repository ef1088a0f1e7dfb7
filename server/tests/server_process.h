#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// The built cctv-upload-server, started on free loopback ports for a test and killed with this
// object unless the test stopped it first.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server on storageDir and waits for the line that names its ports. childSetup runs
    // in the child before the program starts (e.g. to lower a resource limit).
    bool start(const QString& storageDir, const QStringList& extraArgs = {},
               const std::function<void()>& childSetup = {});

    quint16 addressPort() const { return m_addressPort; }
    quint16 storagePort() const { return m_storagePort; }
    quint16 storageHttpsPort() const { return m_storageHttpsPort; }
    QString certificatePath() const { return m_certificatePath; }
    QProcess& process() { return m_process; }

    // Everything the server printed so far.
    QByteArray output();
    // Waits until the output holds text. A request's log line is printed after its answer, once the
    // server is done with the request.
    bool waitForOutput(const QByteArray& text);

private:
    QProcess m_process;
    QByteArray m_output;
    quint16 m_addressPort = 0;
    quint16 m_storagePort = 0;
    quint16 m_storageHttpsPort = 0;
    QString m_certificatePath;
};
