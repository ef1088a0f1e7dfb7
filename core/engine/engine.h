#pragma once

#include "common/history.h"
#include "common/timings.h"
#include "common/workstation_state.h"
#include "config/startup_config.h"
#include "engine/clock_witness.h"
#include "engine/job_timer.h"
#include "engine/pass_account.h"
#include "http/http_client.h"
#include "log/home_paths.h"
#include "log/operation_log.h"
#include "metrics/metrics_file.h"
#include "recordings/upload_list_model.h"
#include "upload/catch_up.h"
#include "upload/pass_report.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace engine {

// What the engine is built against; the program takes it from its build, tests set their own.
struct EngineConfig {
    config::AddressService addressService;
    QString caFile;
    common::Timings timings;
    QString programDirectory; // the home folder; the executable's folder when empty
    // The free space of the volume holding a path, in bytes; nothing when it cannot be told.
    std::function<std::optional<qint64>(const QString& path)> freeBytes = platform::freeBytes;

    static EngineConfig fromBuild();
    // The home folder these settings name.
    QString homeFolder() const;
};

// The engine: its state, the operations on it and the events that drive them. The window
// shows it and forwards the operator's commands; it holds none of the rules itself.
//
// Only one pass runs at a time. A command that would rebuild the list or start another pass
// while one runs (it can arrive during the pass's waits) is carried out once the pass has ended.
class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(EngineConfig config, QObject* parent = nullptr);
    ~Engine() override;

    const common::WorkstationState& state() const { return m_state; }
    const logs::HomePaths& paths() const { return m_paths; }
    common::History& history() { return m_history; }
    logs::OperationLog& operationLog() { return m_log; }
    const common::Timings& timings() const { return m_config.timings; }
    recordings::UploadListModel& uploadList() { return m_list; }
    const JobTimer& jobTimer() const { return m_timer; }
    bool passRunning() const { return m_passRunning; }
    const WorkStatus& status() const { return m_account.status(); }
    // False while the last attempt to save a day ledger failed: nothing is sent until one succeeds.
    bool ledgerWritable() const { return !status().ledgerUnwritable; }

    QDate workingDay() const { return m_workingDay; }
    void setWorkingDay(const QDate& day);
    // Where the recording of a row lies.
    QString recordingPath(int row) const;

    // The program's start-up, once its window shows: the settings file is read, the metrics file
    // it names starts, the address service is asked for the upload addresses, the other settings
    // take effect once it answered, and work starts when the settings ask for it.
    void startUp();
    // Asks the address service for the upload addresses; true when they were set.
    bool fetchUploadAddresses();
    // Reads the settings file again (the operator's reload) and puts it into effect.
    void loadSettings();
    // Reads the settings file and starts the metrics file it names. The other settings wait for the
    // address service; this one does not, so a station whose service is down still shows in the
    // monitoring.
    void startMetrics();

    // The operator's commands.
    void loadRecordings();   // rebuild the list for the working day and mark it from the ledger
    void uploadRecordings(); // one upload pass over the list as it stands
    void markNotSent(int row);
    // The search for a parcel the listed day lacks: lists the newest other kept day holding a
    // settled recording that answers text and gives that recording's row. While work runs the list
    // stays on its day; that, and a search without an answer, is told in the history pane.
    std::optional<int> findParcelInOtherDays(const QString& text);
    void startWork();
    void stopWork();
    // The window is closing: the transfers in flight end, nothing new starts, and the metrics file
    // says that work has stopped.
    void shutdown();

    // One work pass: the clock questioned, the purge of what the server has past retention (while
    // the clock is trusted), room for the recorder, rebuild, marking, upload of the working day's
    // rows, then of the recordings other days still lack.
    void runWorkPass();

signals:
    void settingsChanged();
    void workingDayChanged(const QDate& day);
    void workStateChanged(bool working);
    void passActiveChanged(bool active);
    void passProgress(int row, int rows);
    void fileProgress(qint64 sent, qint64 total);
    void ledgerWritableChanged(bool writable);
    // Around every operation that reads or replaces the list: before it, a cell edit in progress
    // is to be committed; after it, the view may tidy up.
    void operationStarted();
    void operationFinished();
    // After each pass: what is still to send, the last upload, the last failure.
    void statusChanged(const engine::WorkStatus& status);

private:
    void onJobTimer();
    // Presses Start by itself, and again every tick interval until work runs (the address service
    // may come up later than the engine).
    void tryAutomaticStart();
    // Puts the settings as last read into effect.
    void applySettings();
    void rebuildList();
    void markFromLedger();
    // Sends the working day's rows and, in a work pass, catches up the other kept days; then gives
    // the pass's account.
    void sendPending(bool workPass);
    void setLedgerWritable(bool writable);
    // Deletes clips while the recordings volume is under its floor.
    void keepRoomForRecorder(bool pastRetentionKnown);
    // The newest day the station has worked: its newest ledger, or the working day while working.
    QDate newestWorkedDay() const;
    metrics::Figures metricsFigures() const;
    // A path as the settings give it: a relative one lies in the home folder (the program's folder).
    QString pathInHome(const QString& setting) const;

    void whenIdle(std::function<void()> command);
    void asPass(const std::function<void()>& pass);
    void asOperation(const std::function<void()>& operation);
    void ensureLogFolder();
    // Runs work with a client whose transfer the window's closing can end.
    template <typename Work> auto withClient(Work work);

    EngineConfig m_config;
    common::WorkstationState m_state;
    logs::HomePaths m_paths;
    common::History m_history;
    logs::OperationLog m_log;
    // The settings file as last read: at start-up and at the operator's reload, nowhere else.
    common::Result<std::optional<config::Settings>> m_settings = std::optional<config::Settings>();
    PassAccount m_account;
    ClockWitness m_clock;
    upload::SentDays m_sentDays;
    QDate m_workingDay;
    recordings::UploadListModel m_list;
    JobTimer m_timer;
    QTimer m_autoStartRetry;
    QList<http::HttpClient*> m_requestsInFlight;
    bool m_passRunning = false;
    bool m_closing = false;
    QList<std::function<void()>> m_deferred;
    QDateTime m_startedAt;
    metrics::MetricsFile m_metrics;
};

} // namespace engine
