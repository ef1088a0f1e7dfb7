#pragma once

#include "main_window.h"

#include "engine/engine_thread.h"

// The engine thread a test window is shown on, made before the window and ended after it.
class TestEngineHolder {
protected:
    explicit TestEngineHolder(engine::EngineConfig config) : m_engineThread(std::move(config)) {}
    engine::EngineThread m_engineThread;
};

// The window on an engine thread of its own, as the program puts them together; unlike the window,
// a test reaches the engine itself.
class TestWindow : private TestEngineHolder, public MainWindow {
public:
    explicit TestWindow(engine::EngineConfig config)
        : TestEngineHolder(std::move(config)), MainWindow(m_engineThread) {}

    engine::EngineThread& engineThread() { return m_engineThread; }
    engine::Engine& engine() { return m_engineThread.engine(); }
};
