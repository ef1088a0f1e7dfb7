#pragma once

#include <QString>
#include <QWidget>

// A control of the window by its name; a missing one ends the test run, since every later step
// would only fail less clearly.
template <typename T> T* control(const QWidget& window, const QString& name) {
    T* found = window.findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}
