#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace engine {

// What the operator (or an installer) asks of the engine.
struct Command {
    enum class Kind {
        StartUp,         // the program's start-up, once the window is on screen
        ReloadSettings,  // read the settings file again and put it into effect
        PickDay,         // day becomes the working day
        LoadDay,         // list the working day's clips and mark them from its ledger
        UploadList,      // one pass over the listed clips not sent
        MarkNotSent,     // the clip named clipName on day is to be sent again
        SearchOtherDays, // list the newest other kept day with a clip answering text
        Start,           // work: a pass every tick interval
        Stop,            // no more passes
        Close,           // the program ends; text, when not empty, goes to the operation log first
    };

    Kind kind;
    QDate day = {};
    // A clip by its identity, its day and exact name: a row number could name another clip by the
    // time the command is carried out, once the list was made anew.
    QByteArray clipName = {};
    QString text = {};
};

} // namespace engine
