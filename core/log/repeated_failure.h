#pragma once

#include <QDateTime>
#include <QString>

namespace logs {

// Which occurrences of a failure that keeps coming back go to the operation log: the first, each
// whose reason differs from the one logged last, and one an hour after the last logged, so a
// week-long outage leaves a line by the hour, not one per attempt.
class RepeatedFailure {
public:
    // True when this occurrence is to be logged; it then counts as logged at now.
    bool shouldLog(const QString& reason, const QDateTime& now);

private:
    QString m_loggedReason;
    QDateTime m_loggedAt;
};

} // namespace logs
