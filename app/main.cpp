/*
 * Starts the program, or, given the single argument --close, asks a running copy to close and
 * returns its answer without opening a window.
 */
#include "program_start.h"

#include <QApplication>

#include <cstring>

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "--close") == 0) {
        const QCoreApplication application(argc, argv);
        return closeRunningProgram(engine::EngineConfig::fromBuild());
    }
    QApplication application(argc, argv);
    const ProgramStart start(engine::EngineConfig::fromBuild());
    return start.window() ? application.exec() : 0;
}
