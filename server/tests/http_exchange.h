#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

struct HttpPeer {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    bool tls = false;
    // The only authorities trusted for a TLS peer.
    QList<QSslCertificate> trusted;
};

struct HttpAnswer {
    int status = 0;
    QByteArray head;
    QByteArray body;
    QString error;

    QByteArray header(const QByteArray& name) const;
};

enum class RequestEnd {
    // The whole request is sent and the answer read until the server closes the connection.
    Complete,
    // The client closes the connection once the bytes given are sent, reading nothing.
    CloseEarly,
};

// Sends request bytes exactly as given over a fresh connection and reads the answer. Requests carry
// "Connection: close" so the end of the answer is the end of the connection.
HttpAnswer exchange(const HttpPeer& peer, const QByteArray& request, RequestEnd end = RequestEnd::Complete);
