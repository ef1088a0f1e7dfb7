#pragma once

#include <QString>

namespace common {

// Removes leading and trailing characters whose code is at or below the blank: blanks and
// control characters, nothing else.
inline QString trimText(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= u' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

} // namespace common
