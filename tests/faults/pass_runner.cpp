// Runs the engine's unattended work with short intervals until it is killed, printing each
// history line as it appears, so a test can kill it at chosen moments of a pass.
//
//     pass_runner HOME ADDRESS_ORIGIN CA_FILE NOW
//
// NOW (yyyy-MM-ddTHH:mm:ss.zzz, local time) is the program's clock in every run, so runs on both
// sides of midnight work on the same day.
#include "engine/engine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>

using namespace common;
using namespace logs;
using namespace config;
using namespace recordings;
using namespace engine;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QDateTime now = QDateTime::fromString(arguments.value(4), Qt::ISODateWithMs);
    if (arguments.size() != 5 || !now.isValid()) {
        std::fprintf(stderr, "usage: pass_runner HOME ADDRESS_ORIGIN CA_FILE NOW\n");
        return 2;
    }
    EngineConfig config = EngineConfig::fromBuild();
    config.programDirectory = arguments.at(1);
    config.addressService.origin = arguments.at(2);
    QFile authorities(arguments.at(3));
    config.extraAuthorities = authorities.open(QIODevice::ReadOnly) ? authorities.readAll() : QByteArray();
    config.timings.startIntervalMs = 50;
    config.timings.tickIntervalMs = 100;
    config.timings.pacingMs = 20;
    config.timings.now = [now] { return now; };

    Engine engine(config);
    QObject::connect(&engine.history(), &History::lineAdded, [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
    if (!engine.fetchUploadAddresses()) {
        std::fprintf(stderr, "pass_runner: the address service gave no upload address\n");
        return 1;
    }
    engine.loadSettings();
    engine.startWork();
    return app.exec();
}
