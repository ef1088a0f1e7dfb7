// The program as an operator starts it, on a given home folder and address service, with short
// intervals; it prints each history line as it appears. A fleet run gives the interval between
// passes, an automatic start's spread and the longest wait after failing passes as well.
//
//     program_runner HOME ADDRESS_ORIGIN CA_FILE [TICK_MS SPREAD_MS BACKOFF_MAX_MS]
#include "main_window.h"
#include "program_start.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4 && arguments.size() != 7) {
        std::fprintf(
            stderr, "usage: program_runner HOME ADDRESS_ORIGIN CA_FILE [TICK_MS SPREAD_MS BACKOFF_MAX_MS]\n");
        return 2;
    }
    engine::EngineConfig config = engine::EngineConfig::fromBuild();
    config.programDirectory = arguments.at(1);
    config.addressService = {arguments.at(2), QByteArrayLiteral("test-key")};
    QFile authorities(arguments.at(3));
    config.extraAuthorities = authorities.open(QIODevice::ReadOnly) ? authorities.readAll() : QByteArray();
    config.timings.startIntervalMs = 50;
    config.timings.tickIntervalMs = 100;
    config.timings.autoStartSpreadMs = 50;
    config.timings.pacingMs = 20;
    if (arguments.size() == 7) {
        config.timings.tickIntervalMs = arguments.at(4).toInt();
        config.timings.autoStartSpreadMs = arguments.at(5).toInt();
        config.timings.retryBackoffMaxMs = arguments.at(6).toInt();
    }

    const ProgramStart start(config);
    if (!start.window())
        return 0;
    QObject::connect(&start.engine()->reports().history(), &common::History::lineAdded,
                     [](const QString& line) {
                         std::printf("%s\n", line.toUtf8().constData());
                         std::fflush(stdout);
                     });
    return app.exec();
}
