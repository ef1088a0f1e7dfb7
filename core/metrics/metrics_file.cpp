#include "metrics/metrics_file.h"

#include "log/log_texts.h"
#include "metrics/metrics_texts.h"
#include "platform/platform.h"

#include <QFile>
#include <QSaveFile>

namespace metrics {

MetricsFile::MetricsFile(logs::OperationLog& log, const common::Timings& timings,
                         std::function<Figures()> figures, QObject* parent)
    : QObject(parent), m_log(log), m_timings(timings), m_figures(std::move(figures)),
      m_startedMs(platform::millisecondsSinceBoot(timings)) {
    m_pending.setSingleShot(true);
    connect(&m_pending, &QTimer::timeout, this, &MetricsFile::write);
    connect(&m_beat, &QTimer::timeout, this, &MetricsFile::writeNow);
}

void MetricsFile::setPath(const QString& path) {
    if (!m_writtenPath.isEmpty() && m_writtenPath != path) {
        QFile::remove(m_writtenPath);
        m_writtenPath.clear();
    }
    m_path = path;
    if (m_path.isEmpty())
        m_beat.stop();
    else
        m_beat.start(m_timings.metricsBeatMs);
    writeNow();
}

void MetricsFile::figuresChanged() {
    if (!m_path.isEmpty() && !m_pending.isActive())
        m_pending.start(m_timings.metricsWriteIntervalMs);
}

void MetricsFile::writeNow() {
    m_pending.stop();
    write();
}

void MetricsFile::writeWhatIsDue() {
    const bool beatDue = m_beat.isActive() && m_beat.remainingTime() == 0;
    if (beatDue)
        m_beat.start();
    if (beatDue || (m_pending.isActive() && m_pending.remainingTime() == 0))
        writeNow();
}

void MetricsFile::flush() {
    if (m_pending.isActive())
        writeNow();
}

void MetricsFile::write() {
    if (m_path.isEmpty())
        return;
    // QSaveFile writes a temporary file in the same folder, named after the file with a suffix
    // after ".prom" (or unnamed where the system allows), and renames it over the file on commit.
    QSaveFile file(m_path);
    const WriteMoment moment{(platform::millisecondsSinceBoot(m_timings) - m_startedMs) / 1000,
                             m_timings.now()};
    const QByteArray text = exposition(m_figures(), moment);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) {
        m_writtenPath = m_path;
        return;
    }
    const QString reason = m_path + QStringLiteral(" : ") + file.errorString();
    if (m_failureLog.shouldLog(reason, m_timings.now()))
        m_log.write(log_texts::fileName, metrics_texts::saveFailed + reason);
    // Tried again without waiting for a change: once work has stopped none may come, and on Windows
    // an exporter reading the file at that moment keeps it from being replaced.
    m_pending.start(m_timings.metricsWriteIntervalMs);
}

} // namespace metrics
