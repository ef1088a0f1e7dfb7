#pragma once

#include <QString>

namespace platform {

// Paths are joined by plain concatenation with this separator and never normalised.
inline const QString separator = QStringLiteral("/");

// Makes dir the current directory and returns it as the system reports it.
QString enterDirectory(const QString& dir);

// The executable's folder, without changing the current directory.
QString executableDirectory();

// True when another process holds the file open for writing; such a file is still being
// recorded and must not be sent.
bool isOpenForWritingElsewhere(const QString& path);

} // namespace platform
