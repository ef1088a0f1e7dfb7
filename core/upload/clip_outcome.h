#pragma once

#include <QString>

namespace upload {

// What became of one clip a pass took up.
struct ClipOutcome {
    enum class Kind {
        Sent,       // the server has it and the ledger says so
        Failed,     // it did not get through; reason says why
        NotSettled, // it is being written again: a later pass sends it
    };

    Kind kind = Kind::Sent;
    int row = -1;   // its row in the working day's list; -1 for a clip of another day
    QString reason; // Failed: why; Sent: why the clip looks damaged, empty when it does not
};

} // namespace upload
