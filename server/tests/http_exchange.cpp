/*
 * Sends one raw HTTP request over a fresh plain or TLS socket and reads the reply using blocking
 * waits, each capped at a minute. The reply is collected until the server closes the connection,
 * then split at the first blank line into head and body, and the status is taken from the status
 * line. HttpAnswer::header searches that head. Connect, handshake and missing-reply failures go
 * into error instead of status.
 */
#include "http_exchange.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace {

constexpr int kWaitMs = 60000;

} // namespace

QByteArray HttpAnswer::header(const QByteArray& name) const {
    // Lines are split on LF only, so each keeps its CR, which trimmed() drops. A line with no
    // colon, or with one at index 0, is skipped. The first name matching case-insensitively wins,
    // and an absent header gives an empty array.
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

HttpAnswer exchange(const HttpPeer& peer, const QByteArray& request, RequestEnd end) {
    HttpAnswer answer;
    QSslSocket socket;
    if (peer.tls) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(peer.trusted);
        socket.setSslConfiguration(config);
        socket.connectToHostEncrypted(peer.host, peer.port);
        if (!socket.waitForEncrypted(kWaitMs)) {
            answer.error = socket.errorString();
            return answer;
        }
    } else {
        socket.connectToHost(peer.host, peer.port);
        if (!socket.waitForConnected(kWaitMs)) {
            answer.error = socket.errorString();
            return answer;
        }
    }
    socket.write(request);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWaitMs)) {
    }
    if (end == RequestEnd::CloseEarly) {
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(kWaitMs);
        return answer;
    }

    QByteArray received;
    while (socket.waitForReadyRead(kWaitMs))
        received += socket.readAll();
    // One more read after the loop picks up bytes that arrived with the close, after
    // waitForReadyRead has already returned false.
    received += socket.readAll();

    const int headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        answer.error = QStringLiteral("no answer: ") + socket.errorString();
        return answer;
    }
    answer.head = received.left(headEnd);
    answer.body = received.mid(headEnd + 4);
    const QList<QByteArray> statusLine = answer.head.left(answer.head.indexOf("\r\n")).split(' ');
    // "HTTP/1.1 200 OK" splits into three words, giving 200. A status line with no space leaves
    // status 0.
    answer.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    return answer;
}
