#pragma once

#include "common/history.h"
#include "common/workstation_state.h"

#include <QString>

// Where caught failures go: one dated line per failure in a file of the log folder. A failure to
// write it is shown in the history pane instead, so unattended work never stops behind it.
class OperationLog {
public:
    // programDirectory: the home used while the address service has not named it yet.
    OperationLog(const WorkstationState& state, History& history, QString programDirectory)
        : m_state(state), m_history(history), m_programDirectory(std::move(programDirectory)) {}

    void WriteLog(const QString& fileName, const QString& message);

    // The home folder, or the program's folder while the home is not known yet.
    QString homeDirectory() const;
    const QString& programDirectory() const { return m_programDirectory; }
    // homeDirectory() + "/log/", created when missing.
    QString logDirectory() const;

private:
    const WorkstationState& m_state;
    History& m_history;
    QString m_programDirectory;
};
