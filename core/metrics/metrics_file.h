#pragma once

#include "common/timings.h"
#include "log/operation_log.h"
#include "log/repeated_failure.h"
#include "metrics/exposition.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace metrics {

// The metrics file that the exporters' text-file collectors read. Each write replaces the whole file
// in one step, so a scrape never sees half of it. Changes are gathered into one write per write
// interval, and a steady beat rewrites it meanwhile, also during an upload, with the time the program
// has run: the monitoring tells a live program from a file left behind by that figure moving. A file
// that cannot be written costs one operation-log line per distinct reason and is tried again each
// write interval; work goes on without it.
class MetricsFile : public QObject {
    Q_OBJECT
public:
    MetricsFile(logs::OperationLog& log, const common::Timings& timings, std::function<Figures()> figures,
                QObject* parent = nullptr);

    // Where the file goes from now on, written at once; empty: nowhere. A file this program wrote to
    // another place is removed, so no exporter keeps reading figures that no longer change.
    void setPath(const QString& path);
    const QString& path() const { return m_path; }

    // A figure changed: the file follows once the write interval has passed, in one write for
    // however many changes came meanwhile.
    void figuresChanged();
    // Writes at once, taking in any change still waiting.
    void writeNow();
    // Writes when a change has waited the write interval or the beat is due: called between the
    // steps of work that holds the thread, whose timers cannot fire meanwhile.
    void writeWhatIsDue();
    // Writes a change still waiting, before the program ends.
    void flush();

private:
    void write();

    logs::OperationLog& m_log;
    const common::Timings& m_timings;
    std::function<Figures()> m_figures;
    QString m_path;
    QString m_writtenPath;
    QTimer m_pending;
    QTimer m_beat;
    qint64 m_startedMs;
    logs::RepeatedFailure m_failureLog;
};

} // namespace metrics
