// Holds the file named on its command line open for appending, as a recorder holds the clip it is
// still writing; says "open" once it does, then waits to be ended.
//
//     clip_writer FILE
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: clip_writer FILE\n");
        return 2;
    }
    QFile clip(arguments.at(1));
    if (!clip.open(QIODevice::Append))
        return 1;
    std::printf("open\n");
    std::fflush(stdout);
    QThread::sleep(30);
    return 0;
}
