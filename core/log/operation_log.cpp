#include "log/operation_log.h"

#include "common/date_texts.h"
#include "log/line_list_file.h"
#include "log/log_texts.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>

QString OperationLog::homeDirectory() const {
    return m_state.m_HomePath.isEmpty() ? m_programDirectory : m_state.m_HomePath;
}

QString OperationLog::logDirectory() const {
    const QString folder = homeDirectory() + platform::separator + QStringLiteral("log");
    QDir().mkpath(folder);
    return folder + platform::separator;
}

void OperationLog::WriteLog(const QString& fileName, const QString& message) {
    const QString path = logDirectory() + fileName;
    LineListFile log;
    std::optional<QString> failure;
    if (QFileInfo::exists(path))
        failure = log.load(path);
    if (!failure) {
        log.append(logEntryPrefix(m_history.now()) + message);
        failure = log.save(path);
    }
    if (failure)
        m_history.report(log_texts::logWriteFailed + *failure + QStringLiteral(" : ") + message);
}
