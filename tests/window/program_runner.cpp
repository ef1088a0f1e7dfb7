// The program as an operator starts it, on a given home folder and address service, with short
// intervals; it prints each history line as it appears.
//
//     program_runner HOME ADDRESS_ORIGIN CA_FILE
#include "main_window.h"
#include "program_start.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: program_runner HOME ADDRESS_ORIGIN CA_FILE\n");
        return 2;
    }
    engine::EngineConfig config = engine::EngineConfig::fromBuild();
    config.programDirectory = arguments.at(1);
    config.addressService = {arguments.at(2), QByteArrayLiteral("test-key")};
    QFile authorities(arguments.at(3));
    config.extraAuthorities = authorities.open(QIODevice::ReadOnly) ? authorities.readAll() : QByteArray();
    config.timings.startIntervalMs = 50;
    config.timings.tickIntervalMs = 100;
    config.timings.pacingMs = 20;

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
