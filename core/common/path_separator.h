#pragma once

#include <QString>

namespace common {

// Paths are joined by plain concatenation with this separator and never normalised. Windows takes
// it as well, after a drive, a mapped drive or a server share written with "\\".
inline const QString separator = QStringLiteral("/");

} // namespace common
