/*
 * Windows versions of the two calls: open passes a file URL to the associated application, and
 * showInFolder starts Explorer detached, so neither waits.
 */
#include "desktop_shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace desktop_shell {

void open(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void showInFolder(const QString& filePath) {
    const QFileInfo file(filePath);
    if (!file.isFile()) {
        if (file.dir().exists())
            open(file.absolutePath());
        return;
    }
    // Explorer opens the folder with the clip selected.
    QProcess::startDetached(QStringLiteral("explorer.exe"),
                            {QStringLiteral("/select,") + QDir::toNativeSeparators(file.absoluteFilePath())});
}

} // namespace desktop_shell
