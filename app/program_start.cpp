#include "program_start.h"

#include "main_window.h"
#include "ui_texts.h"

#include "common/history.h"
#include "config/startup_config.h"
#include "log/log_texts.h"
#include "log/operation_log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMessageBox>

namespace {

// Qt's own texts (a message box's buttons, a text box's menu) in Korean like the rest of the
// window, whatever the system's language: from the program's folder, where the Windows build puts
// them, or from Qt's.
void loadQtTexts(QTranslator& texts) {
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    for (const QString& folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (texts.load(korean, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(&texts);
            return;
        }
}

} // namespace

ProgramStart::ProgramStart(engine::EngineConfig config) {
    loadQtTexts(m_qtTexts);
    const common::HomePaths paths(config.homeFolder());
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
    m_engine = std::make_unique<engine::EngineThread>(std::move(config));
    m_window = std::make_unique<MainWindow>(*m_engine);
    MainWindow* window = m_window.get();
    QObject::connect(m_instance.get(), &SingleInstance::closeRequested, window, &MainWindow::closeForInstall);
    QObject::connect(m_instance.get(), &SingleInstance::calledByLaterStart, window, [window] {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    });
    window->show();
}

ProgramStart::~ProgramStart() = default;

int closeRunningProgram(const engine::EngineConfig& config) {
    // Closing aborts the transfer in flight at once; the wait is for a machine under load.
    constexpr int closeWaitMs = 60000;
    SingleInstance instance{common::HomePaths(config.homeFolder())};
    return int(instance.askHolderToClose(closeWaitMs));
}
