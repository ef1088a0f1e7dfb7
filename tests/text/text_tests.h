#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QTest>

#include "recording_files.h"

int runLineListFileTests(int argc, char** argv);
int runIniFileTests(int argc, char** argv);
int runOperationLogTests(int argc, char** argv);

// Text in the locale's encoding, as a file without a byte-order mark holds it: UTF-8 in the Linux
// runs, the Korean code page under Wine.
inline QByteArray inLocaleEncoding(const QString& text) {
    return QStringEncoder(QStringConverter::System).encode(text);
}

// Fails the test with the failure text when an operation that returns one reports a failure.
#define QVERIFY_SUCCEEDS(expression)                                                                         \
    do {                                                                                                     \
        const auto result_ = (expression);                                                                   \
        QVERIFY2(result_.ok(), qPrintable(result_.failure()));                                               \
    } while (false)
