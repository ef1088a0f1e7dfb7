#pragma once

#include <QCoreApplication>
#include <QString>

// A program of the build that a test starts, found beside the test's own executable (the build puts
// every executable into one folder). A path fixed at build time would not do under Wine: it names
// the drive of whatever folder the test made current.
inline QString builtProgram(const char* fileName) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(fileName);
}
