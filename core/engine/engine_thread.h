#pragma once

#include "engine/engine.h"

#include <QThread>

namespace engine {

// The engine on a thread of its own, so that whoever shows it never waits for its work. The engine
// is made, works and is deleted on that thread; the owner reaches it through its signals and post().
class EngineThread {
public:
    explicit EngineThread(EngineConfig config);
    // Closes the engine, if finish() did not, and waits for its thread to end.
    ~EngineThread();
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // For connecting to the engine's signals, until finish().
    Engine& engine() { return *m_engine; }
    // Posts a command to the engine; nothing once finish() ran.
    void post(const Command& command);

    // Posts Close, waits for the pass in flight to end and the close to be carried out, and ends the
    // thread. Returns at once when it already ran.
    void finish();

private:
    class Runner;

    Engine* m_engine = nullptr;
    std::unique_ptr<QThread> m_thread;
};

} // namespace engine
