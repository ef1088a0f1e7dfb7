/*
 * Runs the station's work as a queue of Commands: post counts each one under the state lock and
 * queues it, and carryOut performs it later from the engine's event loop. EngineState is changed
 * only through changeState, which emits stateChanged on each real change. A work pass, started by
 * the JobTimer while working, questions the clock, purges old days, keeps room for the recorder,
 * lists the working day and uploads its pending clips, then lets pacing choose the next interval.
 * Every HTTP client is registered while in use, so raising the closing flag can abort requests in
 * flight.
 */
#include "engine/engine.h"

#include "build_config.h"
#include "common/path_separator.h"
#include "common/text.h"
#include "engine/engine_texts.h"
#include "log/log_texts.h"
#include "platform/platform.h"
#include "recordings/day_listing.h"
#include "recordings/parcel_search.h"
#include "recordings/purge.h"
#include "recordings/room_for_recorder.h"
#include "recordings/sent_clips.h"
#include "upload/upload_pass.h"

#include <QDir>
#include <QMutexLocker>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

namespace engine {

EngineConfig EngineConfig::fromBuild() {
    EngineConfig config;
    config.addressService = {QString::fromUtf8(build_config::addressOrigin),
                             QByteArray(build_config::authKey)};
    config.extraAuthorities = QByteArray(build_config::extraAuthorities);
    config.timings.httpStepTimeoutSeconds = build_config::httpStepTimeoutSeconds;
    // When the build names a free-space file, free bytes come from the number in that file,
    // whatever path is asked. A file that cannot be opened or holds no number, such as an empty
    // one, gives nullopt, which keepRoomForRecorder notes as space unknown. Otherwise freeBytes
    // keeps its default.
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

// m_clock keeps its state in the clock file under the home folder, and the metrics file pulls its
// figures through metricsFigures whenever it needs them.
Engine::Engine(EngineConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_paths(m_config.homeFolder()),
      m_history(m_config.timings.now), m_log(m_paths, m_history),
      m_account(m_log, m_history, m_config.timings), m_clock(m_config.timings, m_paths.clockState()),
      m_pacing(m_config.timings), m_workingDay(m_config.timings.now().date()),
      m_startedAt(m_config.timings.now()),
      m_metrics(m_log, m_config.timings, [this] { return metricsFigures(); }) {
    platform::letGroupWriteNewFiles();
    // Made before anything can write to the log.
    ensureLogFolder();
    m_timer.setInterval(m_config.timings.startIntervalMs);
    connect(&m_timer, &JobTimer::tick, this, &Engine::onJobTimer);
    // Single-shot: tryAutomaticStart arms it again after each failed try.
    m_autoStartRetry.setSingleShot(true);
    connect(&m_autoStartRetry, &QTimer::timeout, this, &Engine::tryAutomaticStart);
    // Status, state and working-day changes all mark the metrics figures as changed.
    connect(this, &Engine::statusChanged, &m_metrics, &metrics::MetricsFile::figuresChanged);
    connect(this, &Engine::stateChanged, &m_metrics, &metrics::MetricsFile::figuresChanged);
    connect(this, &Engine::workingDayChanged, &m_metrics, &metrics::MetricsFile::figuresChanged);
}

Engine::~Engine() {
    m_metrics.flush();
}

// A copy taken under the lock, so a caller never sees a change half made.
EngineState Engine::state() const {
    const std::lock_guard lock(m_stateMutex);
    return m_state;
}

// The change is applied to a copy and compared. A change that leaves the state equal emits
// nothing; otherwise the new state is stored and sent with stateChanged.
void Engine::changeState(const std::function<void(EngineState&)>& change) {
    const std::lock_guard lock(m_stateMutex);
    EngineState changed = m_state;
    change(changed);
    if (changed == m_state)
        return;
    m_state = changed;
    emit stateChanged(changed);
}

// Counters rise here and fall in carryOut, so commandsWaiting stays above zero while a command is
// queued, and stopsWaiting lets a running pass see a Stop before it is carried out. A second
// UploadList while uploadAsked is set is dropped uncounted: posting it twice before the first
// upload pass ends queues only one.
void Engine::post(const Command& command) {
    using Kind = Command::Kind;
    bool taken = true;
    changeState([&](EngineState& state) {
        // An upload of the list asked while one waits or runs would find nothing new to send.
        if (command.kind == Kind::UploadList) {
            taken = !state.uploadAsked;
            state.uploadAsked = true;
        }
        if (!taken)
            return;
        ++state.commandsWaiting;
        if (command.kind == Kind::Stop)
            ++state.stopsWaiting;
    });
    if (!taken)
        return;
    // Close raises the flag at once rather than on its turn: clients in flight are aborted, and
    // commands queued ahead of it are skipped by carryOut.
    if (command.kind == Kind::Close)
        raiseClosing();
    // Queued: the command always runs later from this object's event loop, never inside post.
    QMetaObject::invokeMethod(
        this, [this, command] { carryOut(command); }, Qt::QueuedConnection);
}

void Engine::carryOut(const Command& command) {
    using Kind = Command::Kind;
    // Counters fall before the closing check, so a skipped command still leaves the counts right.
    changeState([&](EngineState& state) {
        --state.commandsWaiting;
        if (command.kind == Kind::Stop)
            --state.stopsWaiting;
    });
    // Once closing, nothing new starts.
    if (m_closing.raised() && command.kind != Kind::Close)
        return;
    switch (command.kind) {
    case Kind::StartUp:
        startUp();
        break;
    case Kind::ReloadSettings:
        loadSettings();
        break;
    case Kind::PickDay:
        setWorkingDay(command.day);
        break;
    case Kind::LoadDay:
        loadDay();
        break;
    case Kind::UploadList:
        uploadList();
        break;
    case Kind::MarkNotSent:
        markNotSent(command.day, command.clipName);
        break;
    case Kind::SearchOtherDays:
        if (const std::optional<int> row = findParcelInOtherDays(command.text))
            emit parcelFound(*row);
        break;
    case Kind::Start:
        startWork();
        break;
    case Kind::Stop:
        stopWork();
        break;
    case Kind::Close:
        if (!command.text.isEmpty())
            m_log.write(log_texts::fileName, command.text);
        close();
        break;
    }
}

void Engine::setWorkingDay(const QDate& day) {
    if (day == m_workingDay)
        return;
    m_workingDay = day;
    emit workingDayChanged(day);
}

// Runs work with a client built for this call. The speed limit is maxKbps × 1024, server times are
// fed to the clock, route changes go to the operation log, and each failure is counted by its
// kind.
template <typename Work> auto Engine::withClient(Work work) {
    // The proxy setting as last read: the address service is asked before the rest takes effect.
    const http::ProxySetting proxy =
        m_settingsFile && m_settingsFile.value() ? m_settingsFile.value()->proxy : http::ProxySetting{};
    http::HttpClient client(
        {m_config.timings.httpStepTimeoutSeconds, m_config.extraAuthorities, m_workSettings.maxKbps * 1024,
         [this](const QDateTime& serverTime) { m_clock.noteServerTime(serverTime); }, proxy,
         [this](const QString& route) { m_log.write(log_texts::fileName, log_texts::routeChanged + route); },
         [this](http::FailureKind kind) { ++m_requestFailures[static_cast<size_t>(kind)]; }});
    {
        // Registration and the closing check share m_clientsMutex with raiseClosing. Either
        // raiseClosing finds this client in the list, or this code finds the flag raised and
        // aborts the client itself, so no client slips past a close.
        const QMutexLocker lock(&m_clientsMutex);
        if (m_closing.raised())
            client.abort();
        m_requestsInFlight.append(&client);
    }
    // Removed from the list before the stack client is destroyed, even when work throws, so
    // raiseClosing never reaches a client that is gone.
    const auto done = qScopeGuard([&] {
        const QMutexLocker lock(&m_clientsMutex);
        m_requestsInFlight.removeOne(&client);
    });
    return work(client);
}

// The state flag is set first. The closing flag itself is raised under the client lock, so it
// pairs with the check in withClient.
void Engine::raiseClosing() {
    changeState([](EngineState& state) { state.closing = true; });
    const QMutexLocker lock(&m_clientsMutex);
    m_closing.raise();
    // An aborted client stays aborted, so a request that starts after this cannot get through.
    for (http::HttpClient* client : std::as_const(m_requestsInFlight))
        client->abort();
}

// A success clears the start failure with an empty text, and a failure records the reason followed
// by the service's failure text. The status is emitted either way.
bool Engine::fetchUploadAddresses() {
    const common::Result<void> fetched = withClient([this](http::HttpClient& client) {
        return config::requestUploadAddresses(m_addresses, m_log, client, m_config.addressService);
    });
    m_account.noteStartFailure(fetched ? QString()
                                       : engine_texts::noUploadAddress + u" : "_s + fetched.failure());
    emit statusChanged(m_account.status());
    return fetched.ok();
}

void Engine::startUp() {
    // Where things stand, for a window that has just come up.
    emit workingDayChanged(m_workingDay);
    m_settingsFile = config::readSettings(m_paths);
    // The metrics path takes effect at once, but the rest of the settings is applied only after
    // the upload addresses are known.
    if (m_settingsFile && m_settingsFile.value())
        m_metrics.setPath(pathInHome(m_settingsFile.value()->metricsFile));
    if (fetchUploadAddresses())
        applySettings();
    // Auto-start is tried even when the fetch failed, because beginWork asks the address service
    // again.
    if (m_settingsFile && m_settingsFile.value() && m_settingsFile.value()->autoStart)
        tryAutomaticStart();
}

void Engine::loadSettings() {
    m_settingsFile = config::readSettings(m_paths);
    applySettings();
}

// A failed read is logged, and a read that gave no settings changes nothing. A speed limit or
// free-space floor that failed to parse falls back to 0 or config::defaultMinFreeMb and the
// failure is logged, while the other settings still apply.
void Engine::applySettings() {
    if (!m_settingsFile) {
        m_log.write(log_texts::fileName, log_texts::settingsReadFailed + m_settingsFile.failure());
        return;
    }
    if (!m_settingsFile.value())
        return;
    const config::Settings& settings = *m_settingsFile.value();
    m_workSettings.recordingsRoot = pathInHome(settings.recordingsRoot);
    m_workSettings.retentionDays = settings.retentionDays;
    m_workSettings.maxKbps = settings.maxKbps ? settings.maxKbps.value() : 0;
    if (!settings.maxKbps)
        m_log.write(log_texts::fileName, log_texts::speedLimitIgnored + settings.maxKbps.failure());
    m_workSettings.minFreeMb = settings.minFreeMb ? settings.minFreeMb.value() : config::defaultMinFreeMb;
    if (!settings.minFreeMb)
        m_log.write(log_texts::fileName, log_texts::freeSpaceFloorIgnored + settings.minFreeMb.failure());
    m_metrics.setPath(pathInHome(settings.metricsFile));
    emit workSettingsChanged(m_workSettings);
}

// Empty and absolute settings are kept as given. A relative one is joined to the home folder, so
// "clips" becomes the home folder, the separator and "clips".
QString Engine::pathInHome(const QString& setting) const {
    if (setting.isEmpty() || QDir::isAbsolutePath(setting))
        return setting;
    return m_paths.home() + common::separator + setting;
}

// Once closing, working reads false and closed reads true.
metrics::Figures Engine::metricsFigures() const {
    const WorkStatus& status = m_account.status();
    const bool closing = m_closing.raised();
    metrics::Figures figures;
    figures.working = working() && !closing;
    figures.closed = closing;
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
    figures.outOfRoom = status.roomShort;
    figures.lastSuccess = status.lastUpload;
    figures.lastFailure = status.lastFailureAt;
    figures.lastWorkPassEnd = status.lastWorkPassEnd;
    figures.startedAt = m_startedAt;
    figures.version = QString::fromUtf8(build_config::version);
    figures.workingDay = m_workingDay;
    // One entry per failure kind, in the order of http::allFailureKinds, each with its count since
    // start.
    for (const http::FailureKind kind : http::allFailureKinds)
        figures.requestFailures.append(
            {http::failureKindLabel(kind), m_requestFailures[static_cast<size_t>(kind)]});
    return figures;
}

// A pass by hand runs no clock check, no purge and no catch-up over other days, and it leaves the
// pacing and timer as they are.
void Engine::uploadList() {
    asPass(EngineState::Pass::Upload, [this] { sendPending(false); });
}

// Only the working day's list can be marked, and a command for another day is ignored. The first
// clip whose stored name matches is marked in m_clips, and the window is told its row.
void Engine::markNotSent(const QDate& day, const QByteArray& clipName) {
    if (day != m_workingDay)
        return;
    for (int row = 0; row < m_clips.size(); ++row) {
        if (m_clips.at(row).storedName == clipName) {
            m_clips[row].sent = false;
            emit markedNotSent(row);
            return;
        }
    }
}

// A search that finds a day makes it the working day and reloads its list before the row is looked
// up by shown name. If the name is not in the new list, the day has still changed and nullopt is
// returned.
std::optional<int> Engine::findParcelInOtherDays(const QString& searchText) {
    const QString text = common::trimText(searchText);
    if (text.isEmpty())
        return std::nullopt;
    // Work holds the list to its day; listing another day would move the passes there.
    if (working()) {
        m_history.report(engine_texts::searchWhileWorking);
        return std::nullopt;
    }
    const auto found =
        recordings::findInOtherDays(m_workSettings, m_workingDay, text, m_log, m_config.timings, m_closing);
    if (!found) {
        m_history.report(engine_texts::searchNotFound + text);
        return std::nullopt;
    }
    setWorkingDay(found->day);
    loadDay();
    for (int row = 0; row < m_clips.size(); ++row)
        if (m_clips.at(row).shownName == found->fileName)
            return row;
    return std::nullopt;
}

void Engine::startWork() {
    beginWork(std::nullopt);
}

void Engine::beginWork(std::optional<int> firstPassMs) {
    // Without upload addresses the address service is asked again: a station that started while
    // the network was down can still go to work, with the settings read at start-up.
    if (!m_addresses.known() && fetchUploadAddresses())
        applySettings();
    if (!m_workSettings.hasRecordingsRoot()) {
        m_history.report(engine_texts::noRecordingsRoot);
        // Without the addresses the settings were never read: the failed fetch is the reason.
        if (status().startFailure.isEmpty()) {
            m_account.noteStartFailure(engine_texts::noRecordingsRoot);
            emit statusChanged(m_account.status());
        }
        return;
    }
    if (!m_addresses.known()) {
        m_history.report(engine_texts::noUploadAddress);
        return;
    }
    // Both are cleared on success, so the status shows neither a failed start nor a pending retry.
    m_account.noteStartFailure({});
    m_account.noteNextStartTry({});
    const bool wasWorking = working();
    changeState([](EngineState& state) { state.working = true; });
    // The first-pass interval applies only when work was off. Each start moves the working day to
    // today.
    if (firstPassMs && !wasWorking)
        m_timer.setInterval(*firstPassMs);
    setWorkingDay(m_config.timings.now().date());
    m_timer.setEnabled(true);
}

// The timer is left enabled: its next tick sees working false, reports the stop and stays off.
void Engine::stopWork() {
    changeState([](EngineState& state) { state.working = false; });
    m_timer.setInterval(m_config.timings.startIntervalMs);
    // Stopped, no pass is waited for; a Start goes at once.
    m_account.noteNextUploadTry({});
    m_metrics.writeNow();
}

void Engine::tryAutomaticStart() {
    if (m_closing.raised() || working())
        return;
    beginWork(m_pacing.firstAutomaticPassMs());
    // If the start fails and the program is not closing, the retry fires after tickIntervalMs and
    // the status shows when. For example, a 60000 ms interval at 10:00:00 gives a next try at
    // 10:01:00.
    if (!working() && !m_closing.raised()) {
        m_autoStartRetry.start(m_config.timings.tickIntervalMs);
        m_account.noteNextStartTry(m_config.timings.now().addMSecs(m_config.timings.tickIntervalMs));
        emit statusChanged(m_account.status());
    }
}

// Both timers stop, so no pass or automatic start follows, and the metrics are written at once.
void Engine::close() {
    raiseClosing();
    m_timer.setEnabled(false);
    m_autoStartRetry.stop();
    m_metrics.writeNow();
}

// The timer is off during the pass, and the interval moves from the start interval to the tick
// interval; the pacing in sendPending may replace it after the upload.
void Engine::onJobTimer() {
    m_timer.setEnabled(false);
    m_timer.setInterval(m_config.timings.tickIntervalMs);
    m_history.report(engine_texts::passStarts);
    if (working()) {
        runWorkPass();
        m_history.report(engine_texts::passDone);
    } else {
        m_history.report(engine_texts::stoppedBySignal);
    }
    // A Stop that came during the pass leaves no tick behind it.
    if (const EngineState now = state(); !now.closing)
        m_timer.setEnabled(now.working && now.stopsWaiting == 0);
}

void Engine::runWorkPass() {
    if (!m_workSettings.hasRecordingsRoot())
        return;
    // The clock is questioned before anything is deleted by date. Purging old days is skipped
    // while the clock is in doubt, and room keeping is told whether retention may trust the clock
    // and the last day it was trusted.
    asPass(EngineState::Pass::Work, [this] {
        const ClockVerdict clock = m_clock.look(newestWorkedDay());
        m_account.noteClock(clock);
        if (!clock.inDoubt)
            recordings::purgeOldDays(m_workSettings, m_paths, m_log, m_config.timings, m_closing);
        keepRoomForRecorder({!clock.inDoubt, clock.lastTrustedDay});
        loadDay();
        sendPending(true);
    });
}

void Engine::keepRoomForRecorder(const recordings::RetentionClock& retention) {
    // Without a floor nothing is short: a status from an earlier floor goes.
    if (m_workSettings.minFreeMb <= 0) {
        m_account.noteRoom({}, 0);
        return;
    }
    // Unknown free space is noted and nothing is deleted.
    const std::optional<qint64> free = m_config.freeBytes(m_workSettings.recordingsRoot);
    if (!free) {
        m_account.noteFreeSpaceUnknown(m_workSettings.recordingsRoot);
        return;
    }
    // A floor of 500 MB gives 524288000 bytes. makeRoom gets both the free figure and the function
    // to measure again.
    const qint64 floorBytes = m_workSettings.minFreeMb * 1024 * 1024;
    m_account.noteRoom(recordings::makeRoom(m_workSettings, m_paths, m_log, m_config.timings,
                                            m_config.freeBytes, *free, floorBytes, retention, m_closing),
                       floorBytes);
}

// The newest ledger day counts, unless work is on and the working day is later or no ledger
// exists. With a ledger on day D and working day D+1, this gives D+1 while working and D when
// stopped.
QDate Engine::newestWorkedDay() const {
    const QDate ledgerDay = recordings::newestLedgerDay(m_paths);
    if (working() && (!ledgerDay.isValid() || m_workingDay > ledgerDay))
        return m_workingDay;
    return ledgerDay;
}

void Engine::loadDay() {
    // The working day's clips are listed, then the ones already sent are marked from that day's
    // ledger.
    m_clips = recordings::listDayClips(m_workSettings, m_workingDay, m_log, m_config.timings, m_closing);
    recordings::markFromLedger(m_workSettings, m_paths, m_workingDay, m_clips, m_log);
    // The window gets a list of its own: the engine marks rows of m_clips later (sent, not sent),
    // which must never write into rows the window's copy still shares.
    emit clipsListed(m_workingDay, recordings::ListedClips(m_clips.cbegin(), m_clips.cend()));
}

void Engine::sendPending(bool workPass) {
    upload::PassReport report;
    m_account.startPass();
    // m_passReport points at this pass's report while it runs, so clipDone can update the totals
    // clip by clip. The guard clears it before the report goes out of scope.
    m_passReport = &report;
    const auto sent = qScopeGuard([this] { m_passReport = nullptr; });
    const http::LastAnswer lastAnswer = withClient([&](http::HttpClient& client) {
        const upload::UploadPassContext pass{
            m_workSettings, m_addresses.baseUrl, m_paths, m_workingDay, m_log, m_history, m_config.timings,
            client,         m_closing,           *this,   report};
        // A Stop that waits ends the catch-up after the clip in flight.
        if (upload::uploadPending(pass, m_clips) && workPass)
            upload::catchUp(
                pass, [this] { return state().stopsWaiting > 0; }, m_sentDays);
        return client.lastAnswer();
    });
    // Pacing picks the next interval from whether anything was sent or failed, and from the last
    // answer's status and retry-after. The next try time is shown only while pacing backs off.
    if (workPass) {
        const int nextPassMs = m_pacing.afterPass(report.uploads > 0, report.failures > 0, lastAnswer.status,
                                                  lastAnswer.retryAfter);
        m_timer.setInterval(nextPassMs);
        m_account.noteNextUploadTry(m_pacing.backingOff() ? m_config.timings.now().addMSecs(nextPassMs)
                                                          : QDateTime());
        m_account.afterWorkPass(report, m_workSettings);
        emit statusChanged(m_account.status());
    }
}

void Engine::aboutToSend(int row, int rows) {
    // Any metrics that are due are written before the progress goes out.
    m_metrics.writeWhatIsDue();
    emit passProgress(row, rows);
}

void Engine::sending(qint64 sent, qint64 total) {
    m_metrics.writeWhatIsDue();
    emit fileProgress(sent, total);
}

void Engine::clipDone(const upload::ClipOutcome& outcome) {
    // Only a Sent outcome whose row lies inside m_clips marks that row sent. Totals are refreshed
    // for every settled outcome while a pass report exists.
    if (outcome.kind == upload::ClipOutcome::Kind::Sent && outcome.row >= 0 && outcome.row < m_clips.size())
        m_clips[outcome.row].sent = true;
    emit clipOutcome(outcome);
    if (outcome.kind != upload::ClipOutcome::Kind::NotSettled && m_passReport) {
        m_account.noteUploads(*m_passReport);
        emit statusChanged(m_account.status());
    }
}

void Engine::ledgerSaveTried(bool saved) {
    // Acts only when ledger writability changes, so repeated saves with the same result emit
    // nothing.
    if (saved == ledgerWritable())
        return;
    m_account.setLedgerWritable(saved);
    emit ledgerWritableChanged(saved);
    emit statusChanged(m_account.status());
}

void Engine::asPass(EngineState::Pass kind, const std::function<void()>& pass) {
    ensureLogFolder();
    changeState([kind](EngineState& state) { state.pass = kind; });
    // The guard puts the pass back to None even if the pass throws. Ending an Upload pass also
    // clears uploadAsked, so post accepts the next UploadList.
    const auto passEnds = qScopeGuard([kind, this] {
        changeState([kind](EngineState& state) {
            state.pass = EngineState::Pass::None;
            if (kind == EngineState::Pass::Upload)
                state.uploadAsked = false;
        });
    });
    pass();
}

// The log folder is made when missing, so the operation log and the ledgers have somewhere to go.
void Engine::ensureLogFolder() {
    // A failure goes to the history, since the log folder is what could not be made.
    if (const auto made = platform::makeFolder(m_paths.logFolder()); !made)
        m_history.report(log_texts::logWriteFailed + made.failure());
}

} // namespace engine
