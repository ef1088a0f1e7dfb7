#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include "locale_text.h"
#include "recording_files.h"

int runLineListFileTests(int argc, char** argv);
int runOperationLogTests(int argc, char** argv);

// Fails the test with the failure text when an operation that returns one reports a failure.
#define QVERIFY_SUCCEEDS(expression)                                                                         \
    do {                                                                                                     \
        const auto result_ = (expression);                                                                   \
        QVERIFY2(result_.ok(), qPrintable(result_.failure()));                                               \
    } while (false)
