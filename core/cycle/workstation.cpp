/*
 * Drives a timed work cycle over one working day's recordings and fits the window's requests
 * around it. Each JobTimer tick runs one pass of purge, listing, marking and upload while m_Stop
 * is true. Commands that come during a pass wait in m_deferred and run after it, and they are
 * dropped once shutdown begins. The HTTP client of the step in progress is kept in m_activeClient
 * so that shutdown can abort it.
 */
#include "cycle/workstation.h"

#include "build_config.h"
#include "common/text.h"
#include "cycle/cycle_texts.h"
#include "platform/platform.h"
#include "recordings/purge.h"
#include "recordings/upload_list.h"
#include "upload/upload_pass.h"

WorkstationConfig WorkstationConfig::fromBuild() {
    WorkstationConfig config;
    config.addressService = {QString::fromUtf8(build_config::addressOrigin),
                             QByteArray(build_config::authKey)};
    config.caFile = QString::fromUtf8(build_config::caFile);
    return config;
}

// The log gets the executable's directory when the config names none, and the first tick waits
// startIntervalMs.
Workstation::Workstation(WorkstationConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_history(m_config.timings.now),
      m_log(m_state, m_history,
            m_config.programDirectory.isEmpty() ? platform::executableDirectory()
                                                : m_config.programDirectory),
      m_workingDay(m_config.timings.now().date()) {
    m_timer.setInterval(m_config.timings.startIntervalMs);
    connect(&m_timer, &JobTimer::tick, this, &Workstation::Timer_JobTimer);
}

Workstation::~Workstation() = default;

// Emits only on a real change.
void Workstation::setWorkingDay(const QDate& day) {
    if (day == m_workingDay)
        return;
    m_workingDay = day;
    emit workingDayChanged(day);
}

QString Workstation::recordingPath(int row) const {
    return ::recordingPath(m_state, m_workingDay, m_list.row(row).fileName);
}

http::ClientOptions Workstation::clientOptions() const {
    return {m_config.timings.httpStepTimeoutSeconds, m_config.caFile};
}

// The client lives only for this call. m_activeClient points at it meanwhile so shutdown can abort
// the fetch, and it is cleared before the client is destroyed.
bool Workstation::FetchUploadAddresses() {
    http::HttpClient client(clientOptions());
    m_activeClient = &client;
    const bool fetched = ::FetchUploadAddresses(m_state, m_log, client, m_config.addressService);
    m_activeClient = nullptr;
    return fetched;
}

void Workstation::LoadSettings() {
    if (::LoadSettings(m_state, m_log))
        emit settingsChanged();
}

void Workstation::loadRecordings() {
    whenIdle([this] {
        LoadDayRecordings();
        MarkUploadStatus();
    });
}

void Workstation::uploadRecordings() {
    whenIdle([this] { asPass([this] { UploadPending(); }); });
}

void Workstation::markNotSent(int row) {
    if (row >= 0 && row < m_list.rowCount())
        m_list.setUploadFlag(row, upload_texts::flagNotSent);
}

// Deferred past a running pass. The root and both upload addresses must be non-blank after
// trimming; otherwise a history line says which is missing and nothing changes. When they are
// present, m_Stop becomes true, which the tick reads as work to do.
void Workstation::StartWork() {
    whenIdle([this] {
        if (trimText(m_state.m_Save_Path).isEmpty()) {
            m_history.report(cycle_texts::noRecordingsRoot);
            return;
        }
        if (trimText(m_state.CCTV_BaseURL).isEmpty() || trimText(m_state.CCTV_List_Upload).isEmpty()) {
            m_history.report(cycle_texts::noUploadAddress);
            return;
        }
        m_state.m_Stop = true;
        emit workStateChanged(true);
        setWorkingDay(m_config.timings.now().date());
        m_timer.setEnabled(true);
    });
}

// The timer is not stopped here: its next tick finds m_Stop false, reports the stop and leaves
// itself off.
void Workstation::StopWork() {
    m_state.m_Stop = false;
    emit workStateChanged(false);
    m_timer.setInterval(m_config.timings.startIntervalMs);
}

// Commands already deferred are dropped, and whenIdle refuses new ones.
void Workstation::shutdown() {
    m_closing = true;
    m_timer.setEnabled(false);
    m_deferred.clear();
    if (m_activeClient)
        m_activeClient->abort();
}

// Switched off for the pass so no tick lands inside it. A tick that finds a pass running reruns
// from m_deferred when that pass ends.
void Workstation::Timer_JobTimer() {
    m_timer.setEnabled(false);
    if (m_passRunning) {
        // Only a pass started by hand can be running here; the tick follows it.
        whenIdle([this] { Timer_JobTimer(); });
        return;
    }
    m_timer.setInterval(m_config.timings.tickIntervalMs);
    m_history.report(cycle_texts::passStarts);
    if (m_state.m_Stop) {
        RunWorkPass();
        m_history.report(cycle_texts::passDone);
    } else {
        m_history.report(cycle_texts::stoppedBySignal);
    }
    if (!m_closing)
        m_timer.setEnabled(m_state.m_Stop);
}

// Order matters: old days go before the day is listed, and the list is marked from its upload
// status before anything is sent.
void Workstation::RunWorkPass() {
    if (m_state.m_Save_Path.isEmpty())
        return;
    asPass([this] {
        PurgeOldDays();
        LoadDayRecordings();
        MarkUploadStatus();
        UploadPending();
    });
}

void Workstation::PurgeOldDays() {
    ::PurgeOldDays(m_state, m_log, m_config.timings);
}

void Workstation::LoadDayRecordings() {
    ::LoadDayRecordings(m_state, m_workingDay, m_list, m_log, m_config.timings);
}

void Workstation::MarkUploadStatus() {
    ::MarkUploadStatus(m_state, m_workingDay, m_list, m_log);
}

void Workstation::UploadPending() {
    http::HttpClient client(clientOptions());
    m_activeClient = &client;
    ::UploadPending({m_state, m_workingDay, m_list, m_log, m_history, m_config.timings, client,
                     [this] { return m_closing; },
                     [this](int row, int rows) { emit passProgress(row, rows); },
                     [this](qint64 sent, qint64 total) { emit fileProgress(sent, total); }});
    m_activeClient = nullptr;
}

void Workstation::whenIdle(std::function<void()> command) {
    if (m_closing)
        return;
    if (m_passRunning)
        m_deferred.append(std::move(command));
    else
        command();
}

// Deferred commands run first-in first-out after the pass, until the queue empties or shutdown
// sets m_closing.
void Workstation::asPass(const std::function<void()>& pass) {
    m_passRunning = true;
    emit passActiveChanged(true);
    pass();
    m_passRunning = false;
    emit passActiveChanged(false);
    while (!m_deferred.isEmpty() && !m_passRunning && !m_closing)
        m_deferred.takeFirst()();
}
