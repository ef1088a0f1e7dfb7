#pragma once

#include "recordings/listed_stamp.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace recordings {

// A settled clip of the working day, as the listing found it and the day's ledger marks it.
struct ListedClip {
    // What the ledger said when the list was made; None when the day had no ledger to read.
    enum class LedgerMark { None, NotSent, Sent, Missing };

    QString invoiceNo;     // taken from the name
    QString shownName;     // trimmed, unreadable bytes and line breaks as replacement characters
    QByteArray storedName; // the exact name on disk
    std::optional<ListedStamp> stamp = {}; // as the listing saw the file
    LedgerMark mark = LedgerMark::None;
    bool sent = false; // the server has it: the ledger said so, or a pass sent it since
    // From the program's record of its upload, when the listing found one for the clip as it is:
    // when the server answered, and the SHA-256 of the bytes it got (hex).
    QDateTime sentAt = {};
    QByteArray sha256 = {};
};

using ListedClips = QList<ListedClip>;

} // namespace recordings
