#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace metrics {

// The station's figures at one moment, as the fleet's monitoring reads them.
struct Figures {
    bool working = false;
    bool closed = false; // closed on purpose: the file stays as the program left it
    // Since the program started.
    qint64 uploads = 0;
    qint64 uploadFailures = 0;
    qint64 bytesUploaded = 0;
    // As of the last work pass; unknown before the first.
    std::optional<int> clipsPending;
    std::optional<int> clipsAtRisk;
    std::optional<int> clipsKeptPastRetention; // not sent, on days past retention, kept for that
    QDateTime oldestUnsentLastWrite;           // of the oldest clip not sent; invalid when none waits
    bool clockInDoubt = false;
    // Deleted to give the recorder room, since the program started.
    qint64 clipsDeletedForRoom = 0;
    qint64 unsentClipsDeletedForRoom = 0; // of those, clips the server never got
    qint64 bytesDeletedForRoom = 0;
    // Under the free-space floor after every deletion allowed: the recorder is about to run out.
    bool outOfRoom = false;
    // Invalid while there was none; the figure is then left out.
    QDateTime lastSuccess;
    QDateTime lastFailure;
    QDateTime lastWorkPassEnd;
    QDateTime startedAt;
    QString version;
    QDate workingDay;
    // Requests that failed since the program started, by what failed: label value and count.
    QList<QPair<QString, qint64>> requestFailures;
};

// What the writer adds as it writes: figures that move with time itself, so a file that stopped
// changing tells of a program that no longer runs.
struct WriteMoment {
    qint64 uptimeSeconds = 0; // on the monotonic clock, which a wrong wall clock does not move
    QDateTime now;            // the station's clock, which the oldest clip not sent is aged by
};

// The figures in the Prometheus text exposition format that the exporters' text-file collectors
// read: UTF-8 without a byte-order mark, LF line ends on every system, HELP and TYPE for each metric.
QByteArray exposition(const Figures& figures, const WriteMoment& moment);

} // namespace metrics
