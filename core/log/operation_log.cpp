/*
 * Adds one dated entry per call to a log file: append adds it at the end while the file is still
 * the version this object last wrote, and otherwise rewrite reads the whole file, adds the entry,
 * saves it and records its new version for the next call.
 */
#include "log/operation_log.h"

#include "common/date_texts.h"
#include "log/log_texts.h"

#include <QFileInfo>

namespace logs {

void OperationLog::write(const QString& fileName, const QString& message) {
    writeSynced(fileName, message);
}

bool OperationLog::writeSynced(const QString& fileName, const QString& message) {
    // A failed write shows in the history pane with its reason and the lost entry; write() drops
    // the outcome.
    const auto written = append(m_paths.logFile(fileName), common::logEntryPrefix(m_history.now()) + message);
    if (!written)
        m_history.report(log_texts::logWriteFailed + written.failure() + QStringLiteral(" : ") + message);
    return written.ok();
}

common::Result<void> OperationLog::append(const QString& path, const QString& entry) {
    if (m_written && m_written->path == path) {
        const auto appended = platform::appendIfUnchanged(
            path, m_written->version, LineListFile::lineBytes(entry, m_written->encoding));
        if (appended && *appended) {
            m_written->version = **appended;
            return {};
        }
        // An empty answer, the file changed or gone, falls through to a rewrite; a failed write
        // forgets the version and returns without one.
        if (!appended) {
            m_written.reset();
            return common::failure(appended.failure());
        }
    }
    // Written for the first time in this run, or changed by someone else since: the whole file is
    // read and rewritten, which also brings every line to CR LF.
    return rewrite(path, entry);
}

common::Result<void> OperationLog::rewrite(const QString& path, const QString& entry) {
    m_written.reset();
    LineListFile log;
    if (QFileInfo::exists(path)) {
        if (auto loaded = log.load(path); !loaded)
            return loaded;
    }
    log.append(entry);
    if (auto saved = log.save(path); !saved)
        return saved;
    if (const auto version = platform::fileStamp(platform::nativePath(path)))
        m_written = WrittenLog{path, *version, log.encoding()};
    return {};
}

} // namespace logs
