#pragma once

// A fleet of real programs (program_runner: the program's window and engine with shorter
// intervals, on Qt's offscreen platform), each with its own home and recordings, against loopback
// servers: a power cut, after which every station starts together, then a storage outage. What the
// storage server saw is measured: its peak of uploads at once, and how long the backlog took to
// drain after the power came back and after the server did.

#include "built_programs.h"
#include "engine_fixture.h"
#include "loopback_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// Enough threads for every station of a fleet to wait in a server at once.
inline void serveManyAtOnce(httplib::Server& server) {
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
}

struct FleetShape {
    int stations = 5;
    int clipsAtStart = 1;       // waiting on each station when the power comes back
    int clipsDuringOutage = 1;  // recorded on each station while the storage server is down
    int refusalsPerStation = 1; // the outage lasts until the server refused this many per station
    int tickMs = 3000;          // stands for the three minutes between passes
    int holdMs = 100;           // the storage server's time with each upload
    bool outage = true;         // off: the power cut alone
    bool spreading = true;      // off: no offset at start, no back-off
};

struct FleetFigures {
    int powerCutPeak = 0;
    qint64 powerCutDrainMs = 0;
    int outagePeak = 0;
    qint64 outageDrainMs = 0;
};

// The storage server: counts the uploads in progress at once, and refuses them (503) while down.
class FleetStorage {
public:
    explicit FleetStorage(int holdMs)
        : m_holdMs(holdMs), m_server([this](httplib::Server& server) {
              serveManyAtOnce(server);
              server.Post("/dova_upload/",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              const int inFlight = ++m_inFlight;
                              int peak = m_peak;
                              while (inFlight > peak && !m_peak.compare_exchange_weak(peak, inFlight)) {
                              }
                              std::this_thread::sleep_for(std::chrono::milliseconds(m_holdMs));
                              if (m_down) {
                                  ++m_refused;
                                  response.status = 503;
                              } else {
                                  const std::lock_guard lock(m_mutex);
                                  m_received.insert(request.get_file_value("myfile").filename);
                              }
                              --m_inFlight;
                          });
          }) {}

    QString baseUrl() const { return QString::fromUtf8(m_server.url("")); }
    void setDown(bool down) { m_down = down; }
    int received() const {
        const std::lock_guard lock(m_mutex);
        return int(m_received.size());
    }
    int refused() const { return m_refused; }
    // The peak since the last call.
    int takePeak() { return m_peak.exchange(0); }

private:
    const int m_holdMs;
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_peak{0};
    std::atomic<int> m_refused{0};
    std::atomic<bool> m_down{false};
    mutable std::mutex m_mutex;
    std::set<std::string> m_received;
    LoopbackServer m_server;
};

// The address service coming up with the power: it answers once every station has asked, so all
// of them start work in the same moment.
class FleetAddressService {
public:
    FleetAddressService(const QString& storageBaseUrl, int stations)
        : m_stations(stations),
          m_server(
              [this, storageBaseUrl](httplib::Server& server) {
                  const std::string answer = "{\"CCTV_BaseURL_New\":\"" + storageBaseUrl.toStdString() +
                                             "\",\"CCTV_List_Upload_New\":\"list\"}";
                  serveManyAtOnce(server);
                  server.Post("/cctvs/base",
                              [this, answer](const httplib::Request&, httplib::Response& response) {
                                  std::unique_lock lock(m_mutex);
                                  if (++m_asked == m_stations) {
                                      m_sinceAllAsked.start();
                                      m_allAsked.notify_all();
                                  }
                                  m_allAsked.wait_for(lock, std::chrono::seconds(120),
                                                      [this] { return m_asked >= m_stations; });
                                  response.set_content(answer, "application/json");
                              });
              },
              &m_certificate) {}

    QString origin() const { return QString::fromUtf8(m_server.url("")); }
    QString authorityFile() const { return m_certificate.authorityPath(); }
    // The time since every station had asked; -1 before.
    qint64 sinceAllAskedMs() const {
        const std::lock_guard lock(m_mutex);
        return m_sinceAllAsked.isValid() ? m_sinceAllAsked.elapsed() : -1;
    }

private:
    const int m_stations;
    mutable std::mutex m_mutex;
    std::condition_variable m_allAsked;
    int m_asked = 0;
    QElapsedTimer m_sinceAllAsked;
    TestCertificate m_certificate;
    LoopbackServer m_server;
};

// Waits, handling events, until done() holds or timeoutMs passed; whether it held.
template <typename Done> bool waitUntil(Done done, qint64 timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

// One run of the fleet; nothing when it did not come through (a program that did not start, a
// backlog that did not drain), with the reason in problem.
inline std::optional<FleetFigures> runFleet(const FleetShape& shape, const QString& programRunner,
                                            QString& problem) {
    FleetStorage storage(shape.holdMs);
    FleetAddressService service(storage.baseUrl(), shape.stations);
    // Three minutes between passes, at most a minute's offset, at most fifteen minutes' back-off.
    const int spreadMs = shape.spreading ? shape.tickMs / 3 : 0;
    const int backOffMs = shape.spreading ? shape.tickMs * 5 : shape.tickMs;
    const qint64 patienceMs = qint64(shape.tickMs) * 20;

    std::vector<std::unique_ptr<RecordingsHome>> homes;
    std::vector<std::unique_ptr<QProcess>> programs;
    const auto stopAll = [&programs] {
        for (const auto& program : programs) {
            program->kill();
            program->waitForFinished();
        }
    };
    const auto addClips = [&](int first, int count) {
        for (int station = 0; station < shape.stations; ++station)
            for (int clip = first; clip < first + count; ++clip)
                homes[station]->addRecording(
                    homes[station]->today(),
                    QStringLiteral("%1_1.mp4").arg(1000000000 + station * 1000 + clip),
                    QByteArray(2000, 'v'));
    };

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (int station = 0; station < shape.stations; ++station) {
        homes.push_back(std::make_unique<RecordingsHome>());
        homes.back()->writeSettings("[CCTV]\nsave_dir=" + homes.back()->recordingsRoot().toUtf8() +
                                    "\ndel_day=40\nauto_start=1\n");
    }
    addClips(0, shape.clipsAtStart);
    // The power comes back: every station boots at once.
    for (int station = 0; station < shape.stations; ++station) {
        programs.push_back(std::make_unique<QProcess>());
        QProcess& program = *programs.back();
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(programRunner,
                      {homes[station]->path(), service.origin(), service.authorityFile(),
                       QString::number(shape.tickMs), QString::number(spreadMs), QString::number(backOffMs)});
    }
    FleetFigures figures;
    const int atStart = shape.stations * shape.clipsAtStart;
    if (!waitUntil([&] { return storage.received() == atStart; }, patienceMs)) {
        problem =
            QStringLiteral("after the power cut %1 of %2 clips arrived").arg(storage.received()).arg(atStart);
        stopAll();
        return std::nullopt;
    }
    figures.powerCutDrainMs = service.sinceAllAskedMs();
    figures.powerCutPeak = storage.takePeak();
    if (!shape.outage) {
        stopAll();
        return figures;
    }

    storage.setDown(true);
    addClips(shape.clipsAtStart, shape.clipsDuringOutage);
    const int refusals = shape.stations * shape.refusalsPerStation;
    if (!waitUntil([&] { return storage.refused() >= refusals; }, patienceMs)) {
        problem = QStringLiteral("during the outage %1 of %2 uploads were refused")
                      .arg(storage.refused())
                      .arg(refusals);
        stopAll();
        return std::nullopt;
    }
    storage.setDown(false);
    QElapsedTimer sinceBack;
    sinceBack.start();
    storage.takePeak();
    const int all = shape.stations * (shape.clipsAtStart + shape.clipsDuringOutage);
    if (!waitUntil([&] { return storage.received() == all; }, patienceMs)) {
        problem = QStringLiteral("after the outage %1 of %2 clips arrived").arg(storage.received()).arg(all);
        stopAll();
        return std::nullopt;
    }
    figures.outageDrainMs = sinceBack.elapsed();
    figures.outagePeak = storage.takePeak();
    stopAll();
    return figures;
}
