// Writes one counter from two threads without a lock, inside a queued slot below Qt's event loop,
// and must be reported by ThreadSanitizer: the run proves that the suppressions hide no race of our
// own code.
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {
int counter = 0;
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QThread* other = QThread::create([] { ++counter; });
    QTimer::singleShot(0, &app, [&app, other] {
        other->start();
        ++counter;
        other->wait();
        delete other;
        app.quit();
    });
    return app.exec();
}
