#pragma once

#include "common/result.h"
#include "log/line_list_file.h"
#include "platform/platform.h"

#include <QString>

#include <functional>
#include <optional>

namespace upload {

// One day's ledger as an upload pass keeps it. Others change the file while a pass runs (an
// operator deletes a line to have a clip sent again, another operator adds one), so each record is
// made against the file as it is on disk at that moment, never against a copy read earlier.
class DayLedger {
public:
    // writable hears the outcome of every attempt to save the ledger.
    explicit DayLedger(QString path, std::function<void(bool writable)> writable = {});

    // Reads the ledger; one that does not exist yet is empty.
    common::Result<void> load();
    // The lines as last read or written.
    const logs::LineListFile& lines() const { return m_lines; }
    // Proves that the ledger can be written before anything is sent on its behalf, by saving what
    // it holds; a ledger that did not exist is created empty.
    common::Result<void> probe();
    // Records name as sent: only its line is added or set, in the file as it is now, which replaces
    // the ledger whole. exactly: only a line giving the name with its letter case is set (another
    // file's name matches it without case). A ledger that cannot be read is left as it is.
    common::Result<void> record(const QString& name, bool exactly);

private:
    // Reads the file again only when its stamp shows that someone changed it since it was last read
    // or written here.
    common::Result<void> readIfChanged();
    common::Result<void> save();

    QString m_path;
    std::function<void(bool)> m_writable;
    logs::LineListFile m_lines;
    // The stamp of the file that m_lines holds; nothing when it is to be read in any case.
    std::optional<platform::FileStamp> m_stamp;
};

} // namespace upload
