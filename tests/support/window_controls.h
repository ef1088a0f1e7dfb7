#pragma once

#include <QCoreApplication>
#include <QMetaObject>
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

// Waits until the engine behind the window has carried out everything posted to it so far, and
// the window has taken in what the engine told meanwhile.
template <typename Window> void settle(Window& window) {
    QMetaObject::invokeMethod(
        &window.engine(), [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents();
}

// A value read from the engine behind the window on the engine's own thread, once it has carried out
// what was posted to it before.
template <typename Window, typename Read> auto engineValue(Window& window, Read read) {
    decltype(read(window.engine())) value{};
    QMetaObject::invokeMethod(
        &window.engine(), [&] { value = read(window.engine()); }, Qt::BlockingQueuedConnection);
    return value;
}
