#include "log/operation_log.h"

#include "common/date_texts.h"
#include "log/line_list_file.h"
#include "log/log_texts.h"

#include <QFileInfo>

namespace logs {

void OperationLog::WriteLog(const QString& fileName, const QString& message) {
    const QString path = m_paths.logFile(fileName);
    LineListFile log;
    common::Result<void> written;
    if (QFileInfo::exists(path))
        written = log.load(path);
    if (written) {
        log.append(common::logEntryPrefix(m_history.now()) + message);
        written = log.save(path);
    }
    if (!written)
        m_history.report(log_texts::logWriteFailed + written.failure() + QStringLiteral(" : ") + message);
}

} // namespace logs
