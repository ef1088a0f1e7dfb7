#pragma once

#include "common/home_paths.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>

// One running program per home folder: two programs on one home would send every clip twice and
// write over each other's ledgers. The first start holds a lock file in the home's log folder (a
// crashed program's lock is recognised by its process id and taken over) and listens on a local
// socket named after the home, through which a later start asks for its window and an installer
// asks it to close before it replaces the program's files.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What came of asking the holder to close; the values are the exit codes of `--close`.
    enum class CloseAnswer { Closed = 0, NoneRunning = 1, StillRunning = 2 };

    explicit SingleInstance(const common::HomePaths& paths, QObject* parent = nullptr);

    // True when no other program runs on this home; this one holds it from then on.
    bool claim();
    // Asks the program that holds the home to bring its window to the front.
    void callHolder() const;
    // Asks the program that holds the home to close as closing its window does, and waits up to
    // waitMs for it to end. Holds nothing afterwards.
    CloseAnswer askHolderToClose(int waitMs);

signals:
    void calledByLaterStart();
    void closeRequested();

private:
    void hear(QLocalSocket* caller);

    QLockFile m_lock;
    QString m_socketName;
    QLocalServer m_server;
};
