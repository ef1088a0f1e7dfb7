#pragma once

#include "common/cancel_flag.h"
#include "common/history.h"
#include "common/home_paths.h"
#include "common/timings.h"
#include "common/work_settings.h"
#include "config/startup_config.h"
#include "config/upload_addresses.h"
#include "engine/clock_witness.h"
#include "engine/command.h"
#include "engine/engine_state.h"
#include "engine/job_timer.h"
#include "engine/pass_account.h"
#include "engine/pass_pacing.h"
#include "http/http_client.h"
#include "log/operation_log.h"
#include "metrics/metrics_file.h"
#include "recordings/listed_clip.h"
#include "recordings/room_for_recorder.h"
#include "upload/catch_up.h"
#include "upload/pass_report.h"
#include "upload/upload_pass.h"

#include <QDate>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <mutex>
#include <optional>

namespace engine {

// What the engine is built against; the program takes it from its build, tests set their own.
struct EngineConfig {
    config::AddressService addressService;
    QByteArray extraAuthorities; // PEM certificates trusted beside the system's
    common::Timings timings;
    QString programDirectory; // the home folder; the executable's folder when empty
    // The free space of the volume holding a path, in bytes; nothing when it cannot be told.
    recordings::FreeSpace freeBytes = platform::freeBytes;

    static EngineConfig fromBuild();
    // The home folder these settings name.
    QString homeFolder() const;
};

// The engine: the station's work and the state it keeps. The window shows what its signals tell and
// sends it commands; it holds none of the rules itself, and the engine needs no screen.
//
// The engine lives on one thread (its own, in the program) and does everything there, from the
// start-up to the close: the passes with their purge, listing, ledgers and uploads block that thread
// and no other. What it is doing is one value, EngineState, told by stateChanged at every change.
//
// Commands: every command goes through post(), from any thread, into the engine's queue, and is
// carried out in the order posted once the engine is idle, after the pass in flight. The pass looks
// before each clip whether a Stop or a Close is waiting: a Stop ends the catch-up of other days there,
// and a Close ends the pass and the transfer in flight at once; listing, purge and room-making look
// at the close between entries.
class Engine : public QObject, private upload::PassEvents {
    Q_OBJECT
public:
    explicit Engine(EngineConfig config, QObject* parent = nullptr);
    ~Engine() override;

    // Queues a command; safe from any thread. An upload of the list asked while one is asked
    // already is not taken.
    void post(const Command& command);

    // What the engine holds, read on its own thread.
    const common::WorkSettings& workSettings() const { return m_workSettings; }
    const config::UploadAddresses& addresses() const { return m_addresses; }
    bool working() const { return state().working; }
    const recordings::ListedClips& clips() const { return m_clips; }
    common::History& history() { return m_history; }
    const common::History& history() const { return m_history; }
    const common::Timings& timings() const { return m_config.timings; }
    const JobTimer& jobTimer() const { return m_timer; }
    // Safe from any thread.
    EngineState state() const;
    const WorkStatus& status() const { return m_account.status(); }
    // False while the last attempt to save a day ledger failed: nothing is sent until one succeeds.
    bool ledgerWritable() const { return !status().ledgerUnwritable; }
    QDate workingDay() const { return m_workingDay; }

    // The operations the commands carry out, on the engine's thread.

    // The program's start-up: the settings file is read, the metrics file it names
    // starts, the address service is asked for the upload addresses, the other settings take effect once it
    // answered, and work starts when the settings ask for it.
    void startUp();
    // Asks the address service for the upload addresses; true when they were set.
    bool fetchUploadAddresses();
    // Reads the settings file again (the operator's reload) and puts it into effect.
    void loadSettings();
    void setWorkingDay(const QDate& day);
    void loadDay();    // list the working day's clips and mark them from the ledger
    void uploadList(); // one upload pass over the clips listed
    // The clip of that day and exact name is to be sent again; nothing happens when the list shows
    // another day or no such clip any more.
    void markNotSent(const QDate& day, const QByteArray& clipName);
    // The search for a parcel the listed day lacks: lists the newest other kept day holding a
    // settled clip that answers text and gives that clip's row. While work runs the list stays on
    // its day; that, and a search without an answer, is told in the history pane.
    std::optional<int> findParcelInOtherDays(const QString& text);
    // Work started by the operator: the first pass comes after the start interval, or after the
    // interval a stop tick left.
    void startWork();
    void stopWork();
    // The program is closing: the transfer in flight ends, nothing new starts, and the metrics file
    // says that work has stopped.
    void close();

    // One work pass: the clock questioned, the purge of what the server has past retention (while
    // the clock is trusted), room for the recorder, listing, marking, upload of the working day's
    // clips, then of the clips other days still lack.
    void runWorkPass();

signals:
    void workSettingsChanged(const common::WorkSettings& settings);
    void workingDayChanged(const QDate& day);
    // Told under the state's lock from whichever thread changed it (post() runs on the caller's):
    // a queued connection gets every change in the order it happened, a direct one runs under the
    // lock and must not wait there for another thread.
    void stateChanged(const engine::EngineState& state);
    void passProgress(int row, int rows);
    void fileProgress(qint64 sent, qint64 total);
    void ledgerWritableChanged(bool writable);
    // The working day's list made anew.
    void clipsListed(const QDate& day, const recordings::ListedClips& clips);
    void clipOutcome(const upload::ClipOutcome& outcome);
    void markedNotSent(int row);
    // A search of the other days listed a day with an answer: the row that holds it.
    void parcelFound(int row);
    // After each pass and upload: what is still to send, the last upload, the last failure.
    void statusChanged(const engine::WorkStatus& status);

private:
    void carryOut(const Command& command);
    // The one place the state changes: change edits a copy, and a change is told.
    void changeState(const std::function<void(EngineState&)>& change);
    void onJobTimer();
    // Presses Start by itself, and again every tick interval until work runs (the address service
    // may come up later than the engine); the first pass waits this station's own offset.
    void tryAutomaticStart();
    // Work begins; the first pass waits firstPassMs when given, else the timer's interval as it is.
    void beginWork(std::optional<int> firstPassMs);
    // Puts the settings as last read into effect.
    void applySettings();
    // Sends the working day's clips and, in a work pass, catches up the other kept days; then gives
    // the pass's account.
    void sendPending(bool workPass);
    // Deletes clips while the recordings volume is under its floor.
    void keepRoomForRecorder(const recordings::RetentionClock& retention);
    // The newest day the station has worked: its newest ledger, or the working day while working.
    QDate newestWorkedDay() const;
    metrics::Figures metricsFigures() const;
    // A path as the settings give it: a relative one lies in the home folder (the program's folder).
    QString pathInHome(const QString& setting) const;
    void asPass(EngineState::Pass kind, const std::function<void()>& pass);
    void ensureLogFolder();
    // Raises the closing flag and ends the transfer in flight; safe from any thread.
    void raiseClosing();
    // Runs work with a client whose transfer closing can end.
    template <typename Work> auto withClient(Work work);

    // What a pass tells as it goes.
    void aboutToSend(int row, int rows) override;
    void sending(qint64 sent, qint64 total) override;
    void clipDone(const upload::ClipOutcome& outcome) override;
    void ledgerSaveTried(bool saved) override;

    EngineConfig m_config;
    common::HomePaths m_paths;
    common::History m_history;
    logs::OperationLog m_log;
    // The settings file as last read: at start-up and at the operator's reload, nowhere else.
    common::Result<std::optional<config::Settings>> m_settingsFile = std::optional<config::Settings>();
    common::WorkSettings m_workSettings; // the settings in effect
    config::UploadAddresses m_addresses;
    PassAccount m_account;
    ClockWitness m_clock;
    PassPacing m_pacing;
    upload::SentDays m_sentDays;
    QDate m_workingDay;
    recordings::ListedClips m_clips;            // the working day's, in list order
    upload::PassReport* m_passReport = nullptr; // while a pass sends
    JobTimer m_timer;
    QTimer m_autoStartRetry;
    // Guards m_state, which post() changes from other threads. A standard mutex, whose locks
    // ThreadSanitizer sees (scripts/tsan); recursive, as a direct receiver of stateChanged may post.
    mutable std::recursive_mutex m_stateMutex;
    EngineState m_state;
    common::CancelFlag m_closing; // raised with m_state.closing; what listings and passes wait on
    QMutex m_clientsMutex;        // guards m_requestsInFlight, which closing reaches from other threads
    QList<http::HttpClient*> m_requestsInFlight;
    QDateTime m_startedAt;
    std::array<qint64, http::allFailureKinds.size()> m_requestFailures{}; // by kind, since the start
    metrics::MetricsFile m_metrics;
};

} // namespace engine
