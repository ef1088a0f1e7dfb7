#pragma once

#include "log/home_paths.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

// One running program per home folder: two programs on one home would send every clip twice and
// write over each other's ledgers. The first start holds a lock file in the home's log folder (a
// crashed program's lock is recognised by its process id and taken over) and listens on a local
// socket named after the home, through which a later start asks for its window.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const logs::HomePaths& paths, QObject* parent = nullptr);

    // True when no other program runs on this home; this one holds it from then on.
    bool claim();
    // Asks the program that holds the home to bring its window to the front.
    void callHolder() const;

signals:
    void calledByLaterStart();

private:
    QLockFile m_lock;
    QString m_socketName;
    QLocalServer m_server;
};
