/*
 * Works out the waits between work passes: a random per-station start offset, and after failing
 * passes a backoff that honours Retry-After.
 */
#include "engine/pass_pacing.h"

#include "http/http_client.h"

#include <QRandomGenerator>

#include <algorithm>

namespace engine {
namespace {

int randomBelow(qint64 bound) {
    return bound > 0 ? int(QRandomGenerator::global()->bounded(bound)) : 0;
}

} // namespace

std::optional<qint64> retryAfterSeconds(const QByteArray& value, const QDateTime& now) {
    bool number = false;
    const qint64 seconds = value.toLongLong(&number);
    if (number)
        return seconds >= 0 ? std::optional<qint64>(seconds) : std::nullopt;
    const QDateTime at = http::httpDate(value);
    if (!at.isValid())
        return std::nullopt;
    return std::max<qint64>(0, now.secsTo(at));
}

PassPacing::PassPacing(const common::Timings& timings)
    : m_timings(timings), m_offsetMs(randomBelow(timings.autoStartSpreadMs)) {}

int PassPacing::afterPass(bool uploaded, bool failed, int lastStatus, const QByteArray& retryAfter) {
    const qint64 tick = m_timings.tickIntervalMs;
    const qint64 bound = std::max<qint64>(tick, m_timings.retryBackoffMaxMs);
    if (uploaded || !failed) {
        m_failedPasses = 0;
        return int(tick);
    }
    ++m_failedPasses;
    // Capping the shift at 20 keeps tick << n from overflowing; with tick 60000 and two failed
    // passes the ceiling is 240000, unless bound is lower.
    const qint64 ceiling = std::min(bound, tick << std::min(m_failedPasses, 20));
    // Takes up to half the ceiling off, so 240000 gives a wait from 120000 to 240000, never less
    // than tick.
    qint64 wait = std::max(tick, ceiling - randomBelow(ceiling / 2 + 1));
    if (lastStatus == 503 || lastStatus == 429)
        if (const std::optional<qint64> asked = retryAfterSeconds(retryAfter, m_timings.now()))
            wait = std::max(wait, std::min(bound, *asked * 1000));
    return int(wait);
}

} // namespace engine
