#pragma once

#include "common/timings.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace engine {

// The seconds a Retry-After value asks for, given as seconds or as an HTTP date (counted from now,
// 0 for a date gone by); nothing for a value that is neither.
std::optional<qint64> retryAfterSeconds(const QByteArray& value, const QDateTime& now);

// When the next work pass comes, so that a fleet of stations does not move in step. An automatic
// start waits this station's own random offset within the spread; the passes then follow the fixed
// interval from the end of each, which keeps the offset. After a pass whose uploads all failed the
// wait doubles with each such pass, jittered within its upper half, up to the bound; a Retry-After
// on a 503 or 429 answer is waited for, up to the same bound. A pass that sent or failed nothing
// goes back to the fixed interval.
class PassPacing {
public:
    explicit PassPacing(const common::Timings& timings);

    int firstAutomaticPassMs() const { return m_offsetMs; }
    // The wait before the next pass, given what the one that ended did and the last answer it had.
    int afterPass(bool uploaded, bool failed, int lastStatus, const QByteArray& retryAfter);
    bool backingOff() const { return m_failedPasses > 0; }

private:
    const common::Timings& m_timings;
    int m_offsetMs;
    int m_failedPasses = 0;
};

} // namespace engine
