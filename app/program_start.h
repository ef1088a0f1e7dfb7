#pragma once

#include "engine/engine_thread.h"
#include "single_instance.h"

#include <QTranslator>

#include <memory>

class MainWindow;

// One start of the program on its home folder. The first start on a home opens the window. A
// later one made by a person says that the program already runs and calls its window to the
// front; one made by the settings' automatic start only leaves a line in the operation log.
// Either way the later start opens no window.
class ProgramStart {
public:
    explicit ProgramStart(engine::EngineConfig config);
    ~ProgramStart();

    // The shown window and the engine behind it; none when another program holds the home.
    MainWindow* window() const { return m_window.get(); }
    engine::EngineThread* engine() const { return m_engine.get(); }

private:
    QTranslator m_qtTexts;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<engine::EngineThread> m_engine; // outlives the window, which closes it
    std::unique_ptr<MainWindow> m_window;
};

// `cctv-upload --close`, run by an installer before it replaces or removes the program's files:
// the program running on this home closes as closing its window does. Returns the exit code:
// 0 it has closed, 1 none was running, 2 one still runs.
int closeRunningProgram(const engine::EngineConfig& config);
