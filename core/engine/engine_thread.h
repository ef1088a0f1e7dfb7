#pragma once

#include "engine/engine.h"

#include <QMutex>
#include <QThread>

namespace engine {

// The engine on a thread of its own, so that whoever shows it never waits for its work. The engine
// is made, works and is deleted on that thread; the owner reaches it through its signals and post().
class EngineThread {
public:
    explicit EngineThread(EngineConfig config);
    // Closes the engine, if finish() did not.
    ~EngineThread();
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // The engine as a source of signals, for connecting to them before finish(); its functions are
    // the engine thread's alone.
    const Engine& reports() const { return *m_engine; }
    // The engine itself, for tests that look at it on its thread; valid until finish().
    Engine& engine() { return *m_engine; }
    // Posts a command to the engine, from any thread; nothing once finish() ran.
    void post(const Command& command);

    // Posts Close (reason, when not empty, goes to the operation log first) and waits for the close
    // to be carried out and the thread to end, up to the timings' close wait. True when it ended;
    // false when a call into the system that does not return holds the engine: its thread is then
    // left to the end of the process. Returns at once when it already ran.
    bool finish(const QString& reason = {});

private:
    class Runner;

    QMutex m_mutex; // guards m_engine, which finish() takes away while post() may run elsewhere
    Engine* m_engine = nullptr;
    std::unique_ptr<QThread> m_thread;
    int m_closeWaitMs = 0;
    bool m_ended = true;
};

} // namespace engine
