#pragma once

#include <QString>

#include <algorithm>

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

// True when every character is an ASCII decimal digit; an empty text has none that is not.
inline bool onlyDigits(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace common
