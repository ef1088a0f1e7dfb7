#pragma once

#include <QDateTime>

namespace recordings {

// A recording's size and last write as the listing that chose it saw them: it goes out only while
// it is still so.
struct ListedStamp {
    qint64 size = 0;
    QDateTime lastWrite;
    bool operator==(const ListedStamp&) const = default;
};

} // namespace recordings
