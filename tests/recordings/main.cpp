#include "recordings_tests.h"
#include "test_system.h"

#include <QCoreApplication>

using namespace common;

int main(int argc, char** argv) {
    // A zone with daylight saving, so the settle rule is also tried across a change of the clocks.
    test_system::useZoneWithDaylightSaving();
    QCoreApplication app(argc, argv);
    int failures = runScannerTests(argc, argv);
    failures += runInvoiceNumberTests(argc, argv);
    failures += runDayListingTests(argc, argv);
    return failures;
}
