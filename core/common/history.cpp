/*
 * Writes an event as two history lines: its time, then its message.
 */
#include "common/history.h"

#include "common/date_texts.h"

namespace common {

void History::report(const QString& message) {
    add(historyTimeText(m_now()));
    add(message);
}

} // namespace common
