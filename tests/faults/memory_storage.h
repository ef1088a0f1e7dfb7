/*
 * Records each multipart upload posted to a loopback server, so a test can later check which file
 * names and bytes arrived and how often each was sent; the request handler appends under a mutex
 * that the readers also take.
 */
#pragma once

#include "loopback_server.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>

// A well-behaved storage server: it parses each upload as a multipart form, keeps the file's name
// and bytes, and answers 200 once it has them.
class MemoryStorage {
public:
    struct Upload {
        QString fileName;
        QByteArray content;
        bool operator==(const Upload&) const = default;
    };

    MemoryStorage()
        : m_server([this](httplib::Server& server) {
              // Only the "myfile" part of the form is kept; the handler leaves the response
              // untouched.
              server.Post("/dova_upload/", [this](const httplib::Request& request, httplib::Response&) {
                  const auto part = request.get_file_value("myfile");
                  const std::lock_guard lock(m_mutex);
                  m_uploads.append(
                      {QString::fromStdString(part.filename), QByteArray::fromStdString(part.content)});
              });
          }) {}

    int port() const { return m_server.port(); }
    QString baseUrl() const { return QString::fromUtf8(m_server.url("")); }
    QList<Upload> uploads() const {
        const std::lock_guard lock(m_mutex);
        return m_uploads;
    }
    // Counts by exact file name, so a clip sent twice gives 2.
    int uploadsOf(const QString& fileName) const {
        const std::lock_guard lock(m_mutex);
        return int(std::count_if(m_uploads.begin(), m_uploads.end(),
                                 [&](const Upload& upload) { return upload.fileName == fileName; }));
    }

private:
    // Declared before m_server, so the mutex and list are built before the server can call the
    // handler and still exist while the server is destroyed.
    mutable std::mutex m_mutex;
    QList<Upload> m_uploads;
    LoopbackServer m_server;
};
