// One side of the Windows-against-Linux comparison (bench/windows_ratio): sends a file to a
// discarding sink with the program's own upload, a number of times, and prints each run's time, so
// the same source measures the Linux build and the Windows build under Wine against one sink.
#include "http/http_client.h"
#include "upload/upload_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool runsOk = false;
    const int runs = arguments.size() == 4 ? arguments.at(3).toInt(&runsOk) : 0;
    if (!runsOk || runs <= 0) {
        std::fprintf(stderr, "usage: bench_sink_throughput <sink host:port> <file> <runs>\n");
        return 2;
    }
    http::HttpClient client;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto sent = upload::uploadFile(QFile::encodeName(arguments.at(2)), arguments.at(1), client,
                                             QDateTime::currentDateTime());
        if (!sent) {
            std::fprintf(stderr, "upload failed: %s\n", qPrintable(sent.failure()));
            return 1;
        }
        std::printf("run_ns %lld\n", timer.nsecsElapsed());
    }
    return 0;
}
