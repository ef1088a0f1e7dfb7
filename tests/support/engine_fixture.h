#pragma once

#include <QList>

#include "engine/engine.h"
#include "loopback_server.h"
#include "raw_responder.h"
#include "recording_files.h"
#include "test_certificate.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

// The text of a file the program wrote: in the encoding its byte-order mark names, without the
// mark, or else in the locale's, as the program writes a new file.
inline QString decodedText(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::System));
    return decoder.decode(bytes);
}

// A home folder of the program in a temporary folder, with helpers to read what it wrote there.
class TestHome {
public:
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // The program's "now", fixed when the home was made, so a test running over midnight still
    // finds its recordings in the day the program works on.
    QDateTime now() const { return m_now; }
    QDate today() const { return m_now.date(); }

    // A configuration whose address service is refused at once, unless the test sets its own.
    engine::EngineConfig config() const {
        engine::EngineConfig config;
        config.programDirectory = path();
        config.timings.now = [now = m_now] { return now; };
        // Frozen with it, so no test sees the wall clock step.
        config.timings.sinceBootMs = [] { return qint64(0); };
        // Plenty of room, whatever the disk the test runs on: only tests of the floor set a figure.
        config.freeBytes = [](const QString&) { return std::optional<qint64>(qint64(1) << 50); };
        config.addressService = {QStringLiteral("https://127.0.0.1:%1").arg(m_refusedPort.port()),
                                 QByteArrayLiteral("test-key")};
        config.timings.httpStepTimeoutSeconds = 5;
        return config;
    }

    void writeSettings(const QByteArray& text) const { writeFile(QStringLiteral("CCTV_Config.ini"), text); }

    void writeFile(const QString& name, const QByteArray& bytes) const {
        QDir(path()).mkpath(QFileInfo(filePath(name)).path());
        writeBytes(filePath(name), bytes);
    }

    QByteArray readFile(const QString& name) const { return readBytes(filePath(name)); }

    // The operation log's entries without their date prefix ("yyyy.mm.dd hh:nn:ss : ").
    QStringList logMessages() const {
        QStringList messages;
        const QString text = decodedText(readFile(QStringLiteral("log/cctv_upload.log")));
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            messages.append(line.mid(22));
        return messages;
    }

private:
    QTemporaryDir m_dir;
    QDateTime m_now = QDateTime::currentDateTime();
    loopback::RefusedPort m_refusedPort;
};

// Writes a file into the day folder of root, last written minutesAgo minutes back.
inline QString writeRecordingBytes(const QString& root, const QDate& day, const QString& name,
                                   const QByteArray& bytes, int minutesAgo = 60) {
    const QString folder = root + QStringLiteral("/") + day.toString(QStringLiteral("yyyyMMdd"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/") + name;
    writeBytes(path, bytes);
    setLastWrite(path, QDateTime::currentDateTime().addSecs(-qint64(minutesAgo) * 60));
    return path;
}

// Writes a whole clip, mp4Clip(payload), into the day folder of root.
inline QString writeRecording(const QString& root, const QDate& day, const QString& name,
                              const QByteArray& payload, int minutesAgo = 60) {
    return writeRecordingBytes(root, day, name, mp4Clip(payload), minutesAgo);
}

// What a server's answer gives as its Date; none when the function is empty.
using ServerTime = std::function<QDateTime()>;

// An address service over HTTPS, with a certificate made for the test run, that hands out the
// given storage address to a request with the test key; with serverTime, its answers carry a Date.
class TestAddressService {
public:
    explicit TestAddressService(const QString& storageBaseUrl, ServerTime serverTime = {})
        : m_server(
              [this, storageBaseUrl, serverTime](httplib::Server& server) {
                  if (serverTime)
                      server.set_post_routing_handler([serverTime](const auto&, httplib::Response& response) {
                          response.set_header(
                              "Date", QLocale::c()
                                          .toString(serverTime().toUTC(), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'")
                                          .toStdString());
                      });
                  const std::string answer = "{\"CCTV_BaseURL_New\":\"" + storageBaseUrl.toStdString() +
                                             "\",\"CCTV_List_Upload_New\":\"list\"}";
                  server.Post("/cctvs/base",
                              [this, answer](const httplib::Request& request, httplib::Response& response) {
                                  if (!m_available) {
                                      response.status = 503;
                                      return;
                                  }
                                  if (request.get_header_value("auth_key") != "test-key") {
                                      response.status = 401;
                                      return;
                                  }
                                  response.set_content(answer, "application/json");
                              });
              },
              &m_certificate) {}

    // While unavailable, every request is answered 503.
    void setAvailable(bool available) { m_available = available; }

    void configure(engine::EngineConfig& config) const {
        config.addressService.origin = QString::fromUtf8(m_server.url(""));
        config.extraAuthorities = m_certificate.authorityPem();
    }
    // The authority's file, for a program of its own that reads it.
    QString authorityPath() const { return m_certificate.authorityPath(); }

private:
    std::atomic<bool> m_available{true};
    TestCertificate m_certificate;
    LoopbackServer m_server;
};

// A home folder whose settings name a recordings root inside it.
class RecordingsHome : public TestHome {
public:
    RecordingsHome() { writeSettings("[CCTV]\nsave_dir=" + recordingsRoot().toUtf8() + "\ndel_day=40\n"); }

    QString recordingsRoot() const { return filePath(QStringLiteral("recordings")); }
    QString addRecording(const QDate& day, const QString& name, const QByteArray& payload,
                         int minutesAgo = 60) const {
        return writeRecording(recordingsRoot(), day, name, payload, minutesAgo);
    }
    static QString ledgerName(const QDate& day) {
        return QStringLiteral("log/live_") + day.toString(QStringLiteral("yyyyMMdd")) +
               QStringLiteral(".log");
    }
    // A day ledger's lines, without the byte-order mark.
    QStringList ledgerLines(const QDate& day) const {
        return decodedText(readFile(ledgerName(day))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

// A engine that fetched its addresses from a real address service and read its settings;
// ready to load and upload.
class ReadyEngine {
public:
    explicit ReadyEngine(const QString& storageBaseUrl,
                         const std::function<void(engine::EngineConfig&)>& adjust = {},
                         ServerTime serverTime = {})
        : m_addressService(storageBaseUrl, std::move(serverTime)) {
        engine::EngineConfig config = home.config();
        m_addressService.configure(config);
        config.timings.pacingMs = 50;
        if (adjust)
            adjust(config);
        engine = std::make_unique<engine::Engine>(config);
        m_ready = engine->fetchUploadAddresses();
        engine->loadSettings();
    }

    bool isReady() const { return m_ready && engine->workSettings().recordingsRoot == home.recordingsRoot(); }
    QDate today() const { return engine->workingDay(); }
    QString addRecording(const QString& name, const QByteArray& payload, int minutesAgo = 60) const {
        return home.addRecording(today(), name, payload, minutesAgo);
    }
    QString ledgerName() const { return RecordingsHome::ledgerName(today()); }
    QStringList ledgerLines() const { return home.ledgerLines(today()); }

    RecordingsHome home;
    std::unique_ptr<engine::Engine> engine;

private:
    TestAddressService m_addressService;
    bool m_ready = false;
};

// The rows of the working day whose clips a pass gave this outcome, in the order given.
inline QList<int> rowsWithOutcome(const QSignalSpy& outcomes, upload::ClipOutcome::Kind kind) {
    QList<int> rows;
    for (const QList<QVariant>& signal : outcomes) {
        const auto outcome = signal.at(0).value<upload::ClipOutcome>();
        if (outcome.kind == kind && outcome.row >= 0)
            rows.append(outcome.row);
    }
    return rows;
}
