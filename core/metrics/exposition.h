#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace metrics {

// The station's figures at one moment, as the fleet's monitoring reads them.
struct Figures {
    bool working = false;
    // Since the program started.
    qint64 uploads = 0;
    qint64 uploadFailures = 0;
    qint64 bytesUploaded = 0;
    // As of the last work pass; unknown before the first.
    std::optional<int> clipsPending;
    std::optional<int> clipsAtRisk;
    // Invalid while there was none; the figure is then left out.
    QDateTime lastSuccess;
    QDateTime lastFailure;
    QDateTime lastWorkPassEnd;
    QDateTime startedAt;
    QString version;
    QDate workingDay;
};

// The figures in the Prometheus text exposition format that the exporters' text-file collectors
// read: UTF-8 without a byte-order mark, LF line ends on every system, HELP and TYPE for each metric.
QByteArray exposition(const Figures& figures);

} // namespace metrics
