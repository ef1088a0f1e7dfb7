// Loses 4 KiB inside a timer slot, below Qt's event loop, and must be reported by LeakSanitizer:
// the sanitized run proves on every pass that a leak in our own code is not hidden by the
// suppressions.
#include <QCoreApplication>
#include <QTimer>

namespace {
// Stored through a volatile pointer so the compiler keeps the allocation.
char* volatile lastBlock = nullptr;
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [&app] {
        lastBlock = new char[4096];
        lastBlock = nullptr;
        app.quit();
    });
    return app.exec();
}
