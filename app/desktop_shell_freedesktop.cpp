/*
 * Carries out open and showInFolder on desktops that use the session bus. open passes a file URL
 * to the associated application, and showInFolder asks a file manager over the bus to select the
 * file. When the bus is absent or the call fails, it opens the folder instead, and the reply is
 * handled without waiting.
 */
#include "desktop_shell.h"

#include "common/path_separator.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace desktop_shell {

void open(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void showInFolder(const QString& filePath) {
    // Everything before the last separator: /rec/day/a.mp4 gives /rec/day; with no separator,
    // left(-1) returns the whole path.
    const QString folder = filePath.left(filePath.lastIndexOf(common::separator));
    if (!QFileInfo(filePath).isFile()) {
        if (QFileInfo(folder).isDir())
            open(folder);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        open(folder);
        return;
    }
    // File managers that select a file on request offer it on the session bus under this name.
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    request << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // Parented to the application so it outlives this call; the handler deletes it once the reply
    // or the error has arrived.
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(request), QCoreApplication::instance());
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* call) {
        if (call->isError())
            open(folder);
        call->deleteLater();
    });
}

} // namespace desktop_shell
