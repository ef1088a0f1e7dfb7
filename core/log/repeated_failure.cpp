#include "log/repeated_failure.h"

namespace logs {

namespace {

constexpr qint64 relogIntervalSeconds = 60 * 60;

} // namespace

bool RepeatedFailure::shouldLog(const QString& reason, const QDateTime& now) {
    // The clock may also have been set back: a span that is not a forward hour logs again.
    const bool hourPassed = !m_loggedAt.isValid() || qAbs(m_loggedAt.secsTo(now)) >= relogIntervalSeconds;
    if (reason == m_loggedReason && !hourPassed)
        return false;
    m_loggedReason = reason;
    m_loggedAt = now;
    return true;
}

} // namespace logs
