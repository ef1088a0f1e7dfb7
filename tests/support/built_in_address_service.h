#pragma once

#include "test_certificate.h"

#include <QString>
#include <QUrl>

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

// The address service at the origin a program was built with, for tests that start the built
// program itself: over HTTPS with the test certificate, on 127.0.0.1 at the origin's port, handing
// out storageBaseUrl to a request that carries key.
class BuiltInAddressService {
public:
    BuiltInAddressService(const TestCertificate& certificate, const QString& storageBaseUrl,
                          const QString& origin, const std::string& key)
        : m_server(certificate.certificatePath().toLocal8Bit().constData(),
                   certificate.keyPath().toLocal8Bit().constData()) {
        const std::string answer = "{\"CCTV_BaseURL_New\":\"" + storageBaseUrl.toStdString() +
                                   "\",\"CCTV_List_Upload_New\":\"list\"}";
        m_server.Post("/cctvs/base",
                      [answer, key](const httplib::Request& request, httplib::Response& response) {
                          if (request.get_header_value("auth_key") != key) {
                              response.status = 401;
                              return;
                          }
                          response.set_content(answer, "application/json");
                      });
        const QUrl url(origin);
        if (url.host() != QStringLiteral("127.0.0.1") || !m_server.bind_to_port("127.0.0.1", url.port(443)))
            return;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BuiltInAddressService() {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    BuiltInAddressService(const BuiltInAddressService&) = delete;
    BuiltInAddressService& operator=(const BuiltInAddressService&) = delete;

    bool isListening() const { return m_thread.joinable(); }

private:
    httplib::SSLServer m_server;
    std::thread m_thread;
};
