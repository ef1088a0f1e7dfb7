/*
 * Runs both log test suites in one process and returns their summed failure count.
 */
#include "log_tests.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = runLineListFileTests(argc, argv);
    failures += runOperationLogTests(argc, argv);
    return failures;
}
