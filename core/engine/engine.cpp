#include "engine/engine.h"

#include "build_config.h"
#include "common/text.h"
#include "engine/engine_texts.h"
#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/parcel_search.h"
#include "recordings/purge.h"
#include "recordings/room_for_recorder.h"
#include "recordings/sent_clips.h"
#include "recordings/upload_list.h"
#include "upload/upload_pass.h"

#include <QDir>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

namespace engine {

EngineConfig EngineConfig::fromBuild() {
    EngineConfig config;
    config.addressService = {QString::fromUtf8(build_config::addressOrigin),
                             QByteArray(build_config::authKey)};
    config.caFile = QString::fromUtf8(build_config::caFile);
    config.timings.httpStepTimeoutSeconds = build_config::httpStepTimeoutSeconds;
    if (const QString file = QString::fromUtf8(build_config::freeSpaceFile); !file.isEmpty())
        config.freeBytes = [file](const QString&) -> std::optional<qint64> {
            QFile figure(file);
            bool read = false;
            const qint64 bytes =
                figure.open(QIODevice::ReadOnly) ? figure.readAll().trimmed().toLongLong(&read) : 0;
            return read ? std::optional<qint64>(bytes) : std::nullopt;
        };
    return config;
}

QString EngineConfig::homeFolder() const {
    return programDirectory.isEmpty() ? platform::executableDirectory() : programDirectory;
}

Engine::Engine(EngineConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_paths(m_config.homeFolder()),
      m_history(m_config.timings.now), m_log(m_paths, m_history),
      m_account(m_log, m_history, m_config.timings), m_clock(m_config.timings),
      m_workingDay(m_config.timings.now().date()), m_startedAt(m_config.timings.now()),
      m_metrics(m_log, m_config.timings, [this] { return metricsFigures(); }) {
    m_config.programDirectory = m_paths.home();
    platform::letGroupWriteNewFiles();
    ensureLogFolder();
    m_timer.setInterval(m_config.timings.startIntervalMs);
    connect(&m_timer, &JobTimer::tick, this, &Engine::onJobTimer);
    m_autoStartRetry.setSingleShot(true);
    connect(&m_autoStartRetry, &QTimer::timeout, this, &Engine::tryAutomaticStart);
    connect(this, &Engine::statusChanged, &m_metrics, &metrics::MetricsFile::figuresChanged);
    connect(this, &Engine::workStateChanged, &m_metrics, &metrics::MetricsFile::figuresChanged);
    connect(this, &Engine::workingDayChanged, &m_metrics, &metrics::MetricsFile::figuresChanged);
}

Engine::~Engine() {
    m_metrics.flush();
}

void Engine::setWorkingDay(const QDate& day) {
    if (day == m_workingDay)
        return;
    m_workingDay = day;
    emit workingDayChanged(day);
}

QString Engine::recordingPath(int row) const {
    return platform::nameText(recordings::recordingFile(m_state, m_workingDay, m_list.row(row).nameOnDisk()));
}

template <typename Work> auto Engine::withClient(Work work) {
    http::HttpClient client(
        {m_config.timings.httpStepTimeoutSeconds, m_config.caFile, m_state.maxKbps * 1024});
    if (m_closing)
        client.abort();
    m_requestsInFlight.append(&client);
    const auto done = qScopeGuard([&] { m_requestsInFlight.removeOne(&client); });
    return work(client);
}

bool Engine::fetchUploadAddresses() {
    const common::Result<void> fetched = withClient([this](http::HttpClient& client) {
        return config::requestUploadAddresses(m_state, m_log, client, m_config.addressService);
    });
    m_account.noteStartFailure(fetched ? QString()
                                       : engine_texts::noUploadAddress + u" : "_s + fetched.failure());
    emit statusChanged(m_account.status());
    return fetched.ok();
}

void Engine::startUp() {
    startMetrics();
    if (fetchUploadAddresses())
        applySettings();
    if (m_settings && m_settings.value() && m_settings.value()->autoStart)
        tryAutomaticStart();
}

void Engine::loadSettings() {
    m_settings = config::readSettings(m_paths);
    applySettings();
}

void Engine::applySettings() {
    if (!m_settings) {
        m_log.write(log_texts::fileName, log_texts::settingsReadFailed + m_settings.failure());
        return;
    }
    if (!m_settings.value())
        return;
    const config::Settings& settings = *m_settings.value();
    m_state.recordingsRoot = pathInHome(settings.recordingsRoot);
    m_state.retentionDays = settings.retentionDays;
    m_state.maxKbps = settings.maxKbps ? settings.maxKbps.value() : 0;
    if (!settings.maxKbps)
        m_log.write(log_texts::fileName, log_texts::speedLimitIgnored + settings.maxKbps.failure());
    m_state.minFreeMb = settings.minFreeMb ? settings.minFreeMb.value() : config::defaultMinFreeMb;
    if (!settings.minFreeMb)
        m_log.write(log_texts::fileName, log_texts::freeSpaceFloorIgnored + settings.minFreeMb.failure());
    m_metrics.setPath(pathInHome(settings.metricsFile));
    emit settingsChanged();
}

void Engine::startMetrics() {
    m_settings = config::readSettings(m_paths);
    if (m_settings && m_settings.value())
        m_metrics.setPath(pathInHome(m_settings.value()->metricsFile));
}

QString Engine::pathInHome(const QString& setting) const {
    if (setting.isEmpty() || QDir::isAbsolutePath(setting))
        return setting;
    return m_paths.home() + platform::separator + setting;
}

metrics::Figures Engine::metricsFigures() const {
    const WorkStatus& status = m_account.status();
    metrics::Figures figures;
    figures.working = m_state.working && !m_closing;
    figures.closed = m_closing;
    figures.uploads = status.totals.uploads;
    figures.uploadFailures = status.totals.failures;
    figures.bytesUploaded = status.totals.bytes;
    figures.clipsPending = status.unsent;
    figures.clipsAtRisk = status.atRisk;
    figures.clipsKeptPastRetention = status.keptPastRetention;
    figures.oldestUnsentLastWrite = status.oldestUnsentLastWrite;
    figures.clockInDoubt = status.clockInDoubt;
    figures.clipsDeletedForRoom = status.room.clips;
    figures.unsentClipsDeletedForRoom = status.room.unsentClips;
    figures.bytesDeletedForRoom = status.room.bytes;
    figures.lastSuccess = status.lastUpload;
    figures.lastFailure = status.lastFailureAt;
    figures.lastWorkPassEnd = status.lastWorkPassEnd;
    figures.startedAt = m_startedAt;
    figures.version = QString::fromUtf8(build_config::version);
    figures.workingDay = m_workingDay;
    return figures;
}

void Engine::loadRecordings() {
    whenIdle([this] {
        rebuildList();
        markFromLedger();
    });
}

void Engine::uploadRecordings() {
    whenIdle([this] { asPass([this] { sendPending(false); }); });
}

void Engine::markNotSent(int row) {
    if (row >= 0 && row < m_list.rowCount())
        m_list.setSent(row, false);
}

std::optional<int> Engine::findParcelInOtherDays(const QString& searchText) {
    const QString text = common::trimText(searchText);
    if (text.isEmpty())
        return std::nullopt;
    // Work holds the list to its day; listing another day would move the passes there.
    if (m_state.working || m_passRunning) {
        m_history.report(engine_texts::searchWhileWorking);
        return std::nullopt;
    }
    const auto found = recordings::findInOtherDays(m_state, m_workingDay, text, m_log, m_config.timings);
    if (!found) {
        m_history.report(engine_texts::searchNotFound + text);
        return std::nullopt;
    }
    setWorkingDay(found->day);
    loadRecordings();
    const QList<recordings::UploadRow>& rows = m_list.rows();
    for (int row = 0; row < rows.size(); ++row)
        if (rows.at(row).fileName == found->fileName)
            return row;
    return std::nullopt;
}

void Engine::startWork() {
    whenIdle([this] {
        // Without upload addresses the address service is asked again: a station that started
        // while the network was down can still go to work, with the settings read at start-up.
        if ((common::trimText(m_state.baseUrl).isEmpty() ||
             common::trimText(m_state.listUploadUrl).isEmpty()) &&
            fetchUploadAddresses())
            applySettings();
        if (common::trimText(m_state.recordingsRoot).isEmpty()) {
            m_history.report(engine_texts::noRecordingsRoot);
            // Without the addresses the settings were never read: the failed fetch is the reason.
            if (status().startFailure.isEmpty()) {
                m_account.noteStartFailure(engine_texts::noRecordingsRoot);
                emit statusChanged(m_account.status());
            }
            return;
        }
        if (common::trimText(m_state.baseUrl).isEmpty() ||
            common::trimText(m_state.listUploadUrl).isEmpty()) {
            m_history.report(engine_texts::noUploadAddress);
            return;
        }
        m_account.noteStartFailure({});
        m_account.noteNextStartTry({});
        m_state.working = true;
        emit workStateChanged(true);
        setWorkingDay(m_config.timings.now().date());
        m_timer.setEnabled(true);
    });
}

void Engine::stopWork() {
    m_state.working = false;
    emit workStateChanged(false);
    m_timer.setInterval(m_config.timings.startIntervalMs);
    m_metrics.writeNow();
}

void Engine::tryAutomaticStart() {
    if (m_closing || m_state.working)
        return;
    startWork();
    if (!m_state.working && !m_closing) {
        m_autoStartRetry.start(m_config.timings.tickIntervalMs);
        m_account.noteNextStartTry(m_config.timings.now().addMSecs(m_config.timings.tickIntervalMs));
        emit statusChanged(m_account.status());
    }
}

void Engine::shutdown() {
    m_closing = true;
    m_timer.setEnabled(false);
    m_autoStartRetry.stop();
    m_deferred.clear();
    // An aborted client stays aborted, so a request that starts after this cannot get through.
    for (http::HttpClient* client : std::as_const(m_requestsInFlight))
        client->abort();
    m_metrics.writeNow();
}

void Engine::onJobTimer() {
    m_timer.setEnabled(false);
    if (m_passRunning) {
        // Only a pass started by hand can be running here; the tick follows it.
        whenIdle([this] { onJobTimer(); });
        return;
    }
    m_timer.setInterval(m_config.timings.tickIntervalMs);
    m_history.report(engine_texts::passStarts);
    if (m_state.working) {
        runWorkPass();
        m_history.report(engine_texts::passDone);
    } else {
        m_history.report(engine_texts::stoppedBySignal);
    }
    if (!m_closing)
        m_timer.setEnabled(m_state.working);
}

void Engine::runWorkPass() {
    if (m_state.recordingsRoot.isEmpty())
        return;
    asPass([this] {
        const ClockVerdict clock = m_clock.look(newestWorkedDay());
        m_account.noteClock(clock);
        if (!clock.inDoubt)
            recordings::purgeOldDays(m_state, m_paths, m_log, m_config.timings);
        keepRoomForRecorder(!clock.inDoubt);
        rebuildList();
        markFromLedger();
        sendPending(true);
    });
}

void Engine::keepRoomForRecorder(bool pastRetentionKnown) {
    // Without a floor nothing is short: a status from an earlier floor goes.
    if (m_state.minFreeMb <= 0) {
        m_account.noteRoom({}, 0);
        return;
    }
    const std::optional<qint64> free = m_config.freeBytes(m_state.recordingsRoot);
    if (!free) {
        m_account.noteFreeSpaceUnknown(m_state.recordingsRoot);
        return;
    }
    const qint64 floorBytes = m_state.minFreeMb * 1024 * 1024;
    m_account.noteRoom(recordings::makeRoom(m_state, m_paths, m_log, m_config.timings, *free, floorBytes,
                                            pastRetentionKnown),
                       floorBytes);
}

QDate Engine::newestWorkedDay() const {
    const QDate ledgerDay = recordings::newestLedgerDay(m_paths);
    if (m_state.working && (!ledgerDay.isValid() || m_workingDay > ledgerDay))
        return m_workingDay;
    return ledgerDay;
}

void Engine::rebuildList() {
    asOperation(
        [this] { recordings::loadDayRecordings(m_state, m_workingDay, m_list, m_log, m_config.timings); });
}

void Engine::markFromLedger() {
    asOperation([this] { recordings::markUploadStatus(m_state, m_paths, m_workingDay, m_list, m_log); });
}

void Engine::sendPending(bool workPass) {
    upload::PassReport report;
    m_account.startPass();
    asOperation([&] {
        withClient([&](http::HttpClient& client) {
            const upload::UploadPassContext pass{
                m_state,
                m_paths,
                m_workingDay,
                m_list,
                m_log,
                m_history,
                m_config.timings,
                client,
                report,
                [this] { return m_closing; },
                [this](int row, int rows) { emit passProgress(row, rows); },
                [this](qint64 sent, qint64 total) { emit fileProgress(sent, total); },
                [this](bool writable) { setLedgerWritable(writable); },
                [this, &report] {
                    m_account.noteUploads(report);
                    emit statusChanged(m_account.status());
                }};
            const auto sent = upload::uploadPending(pass);
            // Stop pressed during the pass ends the catch-up after the file in flight.
            if (workPass && sent)
                upload::catchUp(
                    pass, [this, working = m_state.working] { return working && !m_state.working; },
                    m_sentDays);
        });
    });
    if (workPass) {
        m_account.afterWorkPass(report, m_state);
        emit statusChanged(m_account.status());
    }
}

void Engine::setLedgerWritable(bool writable) {
    if (writable == ledgerWritable())
        return;
    m_account.setLedgerWritable(writable);
    emit ledgerWritableChanged(writable);
    emit statusChanged(m_account.status());
}

void Engine::whenIdle(std::function<void()> command) {
    if (m_closing)
        return;
    if (m_passRunning)
        m_deferred.append(std::move(command));
    else
        command();
}

void Engine::asPass(const std::function<void()>& pass) {
    ensureLogFolder();
    {
        m_passRunning = true;
        emit passActiveChanged(true);
        const auto passEnds = qScopeGuard([this] {
            m_passRunning = false;
            emit passActiveChanged(false);
        });
        pass();
    }
    while (!m_deferred.isEmpty() && !m_passRunning && !m_closing)
        m_deferred.takeFirst()();
}

void Engine::asOperation(const std::function<void()>& operation) {
    emit operationStarted();
    const auto finished = qScopeGuard([this] { emit operationFinished(); });
    operation();
}

// The log folder is made when missing, so the operation log and the ledgers have somewhere to go.
void Engine::ensureLogFolder() {
    if (const auto made = platform::makeFolder(m_paths.logFolder()); !made)
        m_history.report(log_texts::logWriteFailed + made.failure());
}

} // namespace engine
