/*
 * Runs the server program as a child process with both ports set to 0, then polls its merged
 * stdout and stderr until a start-up line reports the ports the system chose, all within one
 * minute. Every byte printed is kept in one growing buffer that output() extends on each call, so
 * later searches by waitForOutput still see earlier lines. The destructor kills a child that is
 * still running and waits for it to end.
 */
#include "server_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace {

// Generous: the first start makes an RSA key, and the machine may be busy with other builds.
constexpr int kStartWaitMs = 60000;

} // namespace

ServerProcess::~ServerProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool ServerProcess::start(const QString& storageDir, const QStringList& extraArgs,
                          const std::function<void()>& childSetup) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    if (childSetup)
        m_process.setChildProcessModifier(childSetup);
    m_process.start(QStringLiteral(CCTV_UPLOAD_SERVER_PATH),
                    QStringList{"--address-port", "0", "--storage-port", "0", "--storage", storageDir} +
                        extraArgs);
    // MultilineOption makes ^ and $ match each printed line. The https group is optional, and when
    // it is absent it converts to port 0; an absent certificate line leaves an empty path.
    static const QRegularExpression listening(
        R"(^listening address=(\d+) storage=(\d+)(?: storage-https=(\d+))?$)",
        QRegularExpression::MultilineOption);
    static const QRegularExpression certificate(R"(^certificate=(.*)$)", QRegularExpression::MultilineOption);
    QDeadlineTimer deadline(kStartWaitMs);
    while (!deadline.hasExpired()) {
        const QString text = QString::fromUtf8(output());
        if (const auto match = listening.match(text); match.hasMatch()) {
            m_addressPort = match.captured(1).toUShort();
            m_storagePort = match.captured(2).toUShort();
            m_storageHttpsPort = match.captured(3).toUShort();
            m_certificatePath = certificate.match(text).captured(1);
            return true;
        }
        // Stops early when no new text arrives before the deadline, for example after the child
        // has exited.
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    qWarning("server did not start: %s", output().constData());
    return false;
}

QByteArray ServerProcess::output() {
    m_output += m_process.readAll();
    return m_output;
}

bool ServerProcess::waitForOutput(const QByteArray& text) {
    QDeadlineTimer deadline(kStartWaitMs);
    // After the deadline passes or a wait fails, the final check still counts text read by that
    // last output() call.
    while (!output().contains(text)) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return output().contains(text);
    }
    return true;
}
