#pragma once

#include <QByteArray>
#include <QList>

namespace platform {

// Orders names as an operator reads a listing: by name without regard to letter case, then exactly,
// so every file system lists a folder alike.
void sortAsOperatorsRead(QList<QByteArray>& names);

} // namespace platform
