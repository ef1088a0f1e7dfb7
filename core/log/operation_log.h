#pragma once

#include "common/history.h"
#include "common/home_paths.h"
#include "common/result.h"
#include "log/line_list_file.h"
#include "platform/platform.h"

#include <QString>

#include <optional>

namespace logs {

// Where caught failures go: one dated line per failure in a file of the log folder. A failure to
// write it is shown in the history pane instead, so unattended work never stops behind it.
class OperationLog {
public:
    OperationLog(const common::HomePaths& paths, common::History& history)
        : m_paths(paths), m_history(history) {}

    void write(const QString& fileName, const QString& message);
    // The same, telling whether the entry is on disk (every entry is synced before this returns): for
    // an entry that must be there before the step it announces is taken.
    bool writeSynced(const QString& fileName, const QString& message);

private:
    // The log file as this object last wrote it, every line ending in CR LF. While the file on disk is
    // still that version, an entry is added at its end: exactly the bytes a rewrite of the whole file
    // would add, at a cost that does not grow with the log.
    struct WrittenLog {
        QString path;
        platform::FileStamp version;
        TextEncoding encoding;
    };

    common::Result<void> append(const QString& path, const QString& entry);
    common::Result<void> rewrite(const QString& path, const QString& entry);

    const common::HomePaths& m_paths;
    common::History& m_history;
    std::optional<WrittenLog> m_written;
};

} // namespace logs
