#pragma once

#include <QString>

// What the desktop opens for the operator. Neither call waits for the desktop.
namespace desktop_shell {

// Opens a folder or a file with the application the desktop associates with it.
void open(const QString& path);

// Opens the folder of a file in the file manager with the file selected where the file manager
// offers that, else just the folder. A missing file opens its folder; a missing folder nothing.
void showInFolder(const QString& filePath);

} // namespace desktop_shell
