#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

int runLineListFileTests(int argc, char** argv);
int runIniFileTests(int argc, char** argv);

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fails the test with the failure text when an operation that returns one reports a failure.
#define QVERIFY_SUCCEEDS(expression)                                                                         \
    do {                                                                                                     \
        const auto failure_ = (expression);                                                                  \
        QVERIFY2(!failure_, failure_ ? qPrintable(*failure_) : "");                                          \
    } while (false)
