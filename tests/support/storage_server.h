/*
 * Runs a LoopbackServer whose one POST route takes the "myfile" part of each multipart upload and
 * records its name, bytes and arrival time under a mutex. Uploads are numbered from 1 in arrival
 * order, and the answer's status is what statusFor gives for that number. Tests read the record
 * from their own thread through uploads() or fileNames().
 */
#pragma once

#include "loopback_server.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// A storage server that parses each upload as a multipart form and answers with a status the
// test chooses per request.
class StorageServer {
public:
    struct Upload {
        QString fileName;
        QByteArray content;
        qint64 receivedAtMs = 0;
    };

    StorageServer()
        : m_server([this](httplib::Server& server) {
              server.Post(
                  "/dova_upload/", [this](const httplib::Request& request, httplib::Response& response) {
                      int number = 0;
                      QString fileName;
                      {
                          const std::lock_guard lock(m_mutex);
                          const auto part = request.get_file_value("myfile");
                          m_uploads.append({QString::fromStdString(part.filename),
                                            QByteArray::fromStdString(part.content), m_clock.elapsed()});
                          // The count after appending, so the first upload is 1; a statusFor
                          // giving 503 for 1 and 200 otherwise fails only the first attempt.
                          number = m_uploads.size();
                          fileName = m_uploads.last().fileName;
                      }
                      // Called after the lock is released, so the callback may call uploads()
                      // without deadlocking.
                      if (onUpload)
                          onUpload(number, fileName);
                      response.status = statusFor ? statusFor(number) : 200;
                      if (!retryAfter.empty())
                          response.set_header("Retry-After", retryAfter);
                  });
          }) {
        m_clock.start();
    }

    QString baseUrl() const { return QString::fromUtf8(m_server.url("")); }
    QList<Upload> uploads() const {
        const std::lock_guard lock(m_mutex);
        return m_uploads;
    }

    QStringList fileNames() const {
        QStringList names;
        for (const Upload& upload : uploads())
            names.append(upload.fileName);
        return names;
    }

    std::function<int(int number)> statusFor;                          // set before uploads start
    std::function<void(int number, const QString& fileName)> onUpload; // on the server's thread
    std::string retryAfter; // sent with every answer when not empty; set before uploads start

private:
    mutable std::mutex m_mutex;
    QList<Upload> m_uploads;
    QElapsedTimer m_clock;
    // Declared last, so it is built after the mutex and list its handler uses and destroyed first,
    // joining the serving thread before they go.
    LoopbackServer m_server;
};
