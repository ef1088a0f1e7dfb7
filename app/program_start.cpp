#include "program_start.h"

#include "main_window.h"
#include "ui_texts.h"

#include "common/history.h"
#include "config/startup_config.h"
#include "log/log_texts.h"
#include "log/operation_log.h"

#include <QMessageBox>

ProgramStart::ProgramStart(cycle::WorkstationConfig config) {
    const logs::HomePaths paths(config.homeFolder());
    m_instance = std::make_unique<SingleInstance>(paths);
    if (!m_instance->claim()) {
        if (config::autoStartRequested(paths)) {
            common::History history(config.timings.now);
            logs::OperationLog(paths, history).write(log_texts::fileName, ui_texts::autoStartAlreadyRunning);
        } else {
            m_instance->callHolder();
            QMessageBox message(QMessageBox::Information, ui_texts::windowTitle, ui_texts::alreadyRunning);
            message.setObjectName(QStringLiteral("alreadyRunning"));
            message.exec();
        }
        return;
    }
    m_window = std::make_unique<MainWindow>(std::move(config));
    MainWindow* window = m_window.get();
    QObject::connect(m_instance.get(), &SingleInstance::closeRequested, window, [window] {
        window->workstation().operationLog().write(log_texts::fileName, ui_texts::closedForInstall);
        window->close();
    });
    QObject::connect(m_instance.get(), &SingleInstance::calledByLaterStart, window, [window] {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    });
    window->show();
}

ProgramStart::~ProgramStart() = default;

int closeRunningProgram(const cycle::WorkstationConfig& config) {
    // Closing aborts the transfer in flight at once; the wait is for a machine under load.
    constexpr int closeWaitMs = 60000;
    SingleInstance instance{logs::HomePaths(config.homeFolder())};
    return int(instance.askHolderToClose(closeWaitMs));
}
