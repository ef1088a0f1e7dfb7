#include "single_instance.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>

namespace {

constexpr int connectTimeoutMs = 1000;
// The one line a caller may write; a caller that writes nothing asks for the window.
constexpr char closeRequest[] = "close\n";

// Socket names live in one folder for the whole machine, so the home's path, which may be long
// and holds separators, is hashed into the name.
QString socketNameFor(const QString& logFolder) {
    const QString canonical = QFileInfo(logFolder).canonicalFilePath();
    return QStringLiteral("cctv-upload-") +
           QString::fromLatin1(
               QCryptographicHash::hash((canonical.isEmpty() ? logFolder : canonical).toUtf8(),
                                        QCryptographicHash::Sha1)
                   .toHex());
}

} // namespace

SingleInstance::SingleInstance(const common::HomePaths& paths, QObject* parent)
    : QObject(parent), m_lock(paths.logFile(QStringLiteral("cctv_upload.lock"))) {
    // A folder that cannot be made shows as a lock that cannot be taken; the engine reports it.
    static_cast<void>(platform::makeFolder(paths.logFolder()));
    m_socketName = socketNameFor(paths.logFolder());
    // Held for the program's whole run: only a dead holder makes the lock stale, never its age.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* caller = m_server.nextPendingConnection())
            hear(caller);
    });
}

bool SingleInstance::claim() {
    // A lock naming this very process was left by a killed one whose id the system gave out again
    // (Wine, a container's first process): nobody else can hold it.
    qint64 holder = 0;
    if (!m_lock.tryLock() && m_lock.error() == QLockFile::LockFailedError &&
        m_lock.getLockInfo(&holder, nullptr, nullptr) && holder == QCoreApplication::applicationPid() &&
        m_lock.removeStaleLockFile())
        static_cast<void>(m_lock.tryLock());
    if (!m_lock.isLocked()) {
        // A log folder the program may not write stops its ledgers, not its window.
        if (m_lock.error() == QLockFile::LockFailedError)
            return false;
    }
    // A socket left by a program that crashed is in the way of this one.
    QLocalServer::removeServer(m_socketName);
#ifdef Q_OS_WIN
    // The account's default access, which lets in the installer when a management tool runs it
    // as the system account; Qt's own options would let in only this user and its group.
    m_server.setSocketOptions(QLocalServer::NoOptions);
#else
    m_server.setSocketOptions(QLocalServer::UserAccessOption | QLocalServer::GroupAccessOption);
#endif
    m_server.listen(m_socketName);
    return true;
}

// A later start only connects and goes; an installer writes its close request first.
void SingleInstance::hear(QLocalSocket* caller) {
    caller->setParent(this);
    connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
        constexpr qint64 size = sizeof closeRequest - 1;
        if (caller->bytesAvailable() < size)
            return;
        const bool close = caller->read(size) == closeRequest;
        caller->disconnect(this);
        if (close)
            emit closeRequested();
        else
            caller->deleteLater();
    });
    connect(caller, &QLocalSocket::disconnected, this, [this, caller] {
        caller->deleteLater();
        emit calledByLaterStart();
    });
}

void SingleInstance::callHolder() const {
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (socket.waitForConnected(connectTimeoutMs))
        socket.disconnectFromServer();
}

SingleInstance::CloseAnswer SingleInstance::askHolderToClose(int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    const bool asked = socket.waitForConnected(connectTimeoutMs);
    if (asked) {
        socket.write(closeRequest);
        socket.waitForBytesWritten(connectTimeoutMs);
    }
    // The lock, not the socket, tells whether a program still runs on the home: it goes only when
    // its holder has ended, and is there even for a holder that could not open its socket.
    if (!m_lock.tryLock(asked ? waitMs : 0))
        return CloseAnswer::StillRunning;
    m_lock.unlock();
    return asked ? CloseAnswer::Closed : CloseAnswer::NoneRunning;
}
