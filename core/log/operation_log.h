#pragma once

#include "common/history.h"
#include "common/home_paths.h"

#include <QString>

namespace logs {

// Where caught failures go: one dated line per failure in a file of the log folder. A failure to
// write it is shown in the history pane instead, so unattended work never stops behind it.
class OperationLog {
public:
    OperationLog(const common::HomePaths& paths, common::History& history)
        : m_paths(paths), m_history(history) {}

    void WriteLog(const QString& fileName, const QString& message);

private:
    const common::HomePaths& m_paths;
    common::History& m_history;
};

} // namespace logs
